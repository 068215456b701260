#include "os/heap.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vorl::os::heap {

namespace {

constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20;
// Reserved ahead: what decoding and attaching the largest image needs, with
// room to spare. Untouched parts cost address space only.
constexpr size_t RESERVED = size_t(16) << 20;

} // namespace

void prepare_for_short_runs()
{
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, static_cast<int>(RESERVED));
    // Move the break to a huge-page boundary, so that the heap grown next
    // starts on one, then make the allocator grow it by the reserve.
    auto* current = static_cast<char*>(::sbrk(0));
    if (current == reinterpret_cast<char*>(-1))
        return;
    uintptr_t start = (reinterpret_cast<uintptr_t>(current) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    if (::sbrk(static_cast<intptr_t>(start - reinterpret_cast<uintptr_t>(current))) == reinterpret_cast<void*>(-1))
        return;
    std::free(std::malloc(1 << 20));
    auto end = reinterpret_cast<uintptr_t>(::sbrk(0)) & ~(HUGE_PAGE - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

} // namespace vorl::os::heap
