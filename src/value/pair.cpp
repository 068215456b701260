// Pair cells: the free-list allocator and the last release.
#include "value/pair.h"
#include "value/host_expansion.h"

#include <algorithm>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#    define VORL_PLAIN_PAIR_ALLOCATION 1
#elif defined(__has_feature)
#    if __has_feature(address_sanitizer)
#        define VORL_PLAIN_PAIR_ALLOCATION 1
#    endif
#endif

namespace vorl::value {

static_assert(sizeof(Pair) == 56, "the flags must stay in the padding");

Pair::~Pair()
{
    delete m_expansion;
}

void Pair::set_expansion(std::unique_ptr<HostExpansion> expansion)
{
    std::unique_ptr<HostExpansion> old(std::exchange(m_expansion, expansion.release()));
    if (old) {
        // The old expansion may hold the only reference to deep data.
        detail::defer_release(std::move(old->macro));
        detail::defer_release(std::move(old->form));
        if (old->immediate)
            detail::defer_release(std::move(old->immediate->operand));
        old.reset();
        detail::drain_releases();
    }
}

bool Pair::set_site(Ref<os::source::SourceSite> site)
{
    if (m_site)
        return false;
    m_site = std::move(site);
    return true;
}

void Pair::last_release(Pair* pair)
{
    // The car goes on last so it is released first: along a list the
    // worklist then stays short instead of collecting every element.
    detail::defer_release(std::move(pair->m_cdr));
    detail::defer_release(std::move(pair->m_car));
    if (auto* expansion = pair->m_expansion) {
        detail::defer_release(std::move(expansion->macro));
        detail::defer_release(std::move(expansion->form));
        if (expansion->immediate)
            detail::defer_release(std::move(expansion->immediate->operand));
    }
    delete pair;
    detail::drain_releases();
}

#ifdef VORL_PLAIN_PAIR_ALLOCATION

void* Pair::operator new(size_t size) { return ::operator new(size); }
void Pair::operator delete(void* cell) { ::operator delete(cell); }
Pair* Pair::reserve_cells(size_t) { return nullptr; }
void Pair::return_cells(Pair*, size_t) { }

#else

namespace {

// Cells are carved from chunks that are never returned to the system (pairs
// held by static objects may be freed after thread-local storage is gone):
// freed cells first, linked through their first word, then the untouched
// rest of the newest chunk.
struct PairPool {
    // Few enough allocations for a large heap, without holding much for a
    // small one.
    static constexpr size_t CELLS_PER_CHUNK = 4096;

    struct FreeCell {
        FreeCell* next;
    };

    FreeCell* free { nullptr };
    // How many cells the free list holds.
    size_t free_count { 0 };
    unsigned char* next_cell { nullptr };
    unsigned char* chunk_end { nullptr };

    // A new chunk of at least [count] cells; what was left of the last one
    // is given up untouched.
    void refill(size_t count)
    {
        size_t bytes = sizeof(Pair) * std::max(count, CELLS_PER_CHUNK);
        next_cell = static_cast<unsigned char*>(::operator new(bytes));
        chunk_end = next_cell + bytes;
    }
};

PairPool& pair_pool()
{
    thread_local PairPool pool; // trivially destructible: outlives every pair
    return pool;
}

} // namespace

void* Pair::operator new(size_t size)
{
    assert(size == sizeof(Pair));
    auto& pool = pair_pool();
    if (auto* cell = pool.free) {
        pool.free = cell->next;
        --pool.free_count;
        return cell;
    }
    if (pool.next_cell == pool.chunk_end)
        pool.refill(1);
    void* cell = pool.next_cell;
    pool.next_cell += sizeof(Pair);
    return cell;
}

void Pair::operator delete(void* cell)
{
    auto& pool = pair_pool();
    auto* free_cell = static_cast<PairPool::FreeCell*>(cell);
    free_cell->next = pool.free;
    pool.free = free_cell;
    ++pool.free_count;
}

Pair* Pair::reserve_cells(size_t count)
{
    auto& pool = pair_pool();
    // Freed cells enough for the request are used first, or a process that
    // decodes images again and again (tests) would grow by a block each time.
    if (pool.free_count >= count / 2)
        return nullptr;
    if (size_t(pool.chunk_end - pool.next_cell) < count * sizeof(Pair))
        pool.refill(count);
    auto* cells = reinterpret_cast<Pair*>(pool.next_cell);
    pool.next_cell += count * sizeof(Pair);
    return cells;
}

void Pair::return_cells(Pair* first_unused, size_t count)
{
    auto& pool = pair_pool();
    auto* start = reinterpret_cast<unsigned char*>(first_unused);
    if (start + count * sizeof(Pair) == pool.next_cell) {
        pool.next_cell = start;
        return;
    }
    for (size_t index = 0; index < count; ++index)
        Pair::operator delete(first_unused + index);
}

#endif

} // namespace vorl::value
