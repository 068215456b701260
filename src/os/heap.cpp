#include "os/heap.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vorl::os::heap {

namespace {

constexpr uintptr_t PAGE = 4096;
constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20;
// Reserved ahead: what decoding and attaching the largest image needs, with
// room to spare. Untouched parts cost address space only.
constexpr size_t RESERVED = size_t(16) << 20;
// The largest mmap threshold the allocator accepts on 64-bit systems; a
// larger one is refused and the default (128 KiB) stays.
constexpr int MMAP_THRESHOLD = 32 << 20;
// What the heap grows by beyond a request.
constexpr int TOP_PAD = 1 << 20;

} // namespace

void prepare_for_short_runs()
{
    if (mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD) == 0)
        return;
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, TOP_PAD);
    // The C library's own start-up made a first small heap; taking what is
    // left of it (untouched, never freed) keeps later allocations out of its
    // small pages.
    size_t left = mallinfo2().keepcost;
    if (left > 256 && !std::malloc(left - 128))
        return;
    // A huge page is only given to a fault in a 2 MiB range that has no
    // small page yet, so the ranges must be advised before the allocator
    // writes its headers there. Move the break to one page short of a
    // huge-page boundary, and let the allocator grow its heap from there by
    // the whole reserve as padding: its new top chunk then has its header on
    // that page, and every whole 2 MiB range after it is untouched. (A large
    // block instead of the padding would leave the header of what is left at
    // the reserve's far end, a page fault of its own.)
    auto* current = static_cast<char*>(::sbrk(0));
    if (current == reinterpret_cast<char*>(-1))
        return;
    uintptr_t boundary = (reinterpret_cast<uintptr_t>(current) + PAGE + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    if (::sbrk(static_cast<intptr_t>(boundary - PAGE - reinterpret_cast<uintptr_t>(current))) == reinterpret_cast<void*>(-1))
        return;
    mallopt(M_TOP_PAD, int(RESERVED));
    // More than the first heap has left, so the heap grows; small enough to
    // stay on the page below the boundary.
    void* block = std::malloc(256);
    mallopt(M_TOP_PAD, TOP_PAD);
    auto start = reinterpret_cast<uintptr_t>(block);
    bool grown = start >= boundary - PAGE && start < boundary;
    std::free(block);
    auto end = reinterpret_cast<uintptr_t>(::sbrk(0)) & ~(HUGE_PAGE - 1);
    if (grown && end > boundary)
        ::madvise(reinterpret_cast<void*>(boundary), end - boundary, MADV_HUGEPAGE);
}

} // namespace vorl::os::heap
