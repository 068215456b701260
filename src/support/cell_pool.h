// Fixed-size cells for the small objects made by the thousand (scopes, source
// sites, closures, short names): a freed cell first, linked through its first
// word, else the untouched rest of the newest chunk, else a new chunk. Taking
// a cell costs a few instructions where the general allocator costs a hundred
// or more, and a decoded image's objects end up side by side.
//
// Chunks are never given back, and the lists stay trivially destructible: an
// object held by a static may be freed after thread-local storage is gone.
// Under AddressSanitizer every cell is its own allocation, so use-after-free
// stays visible.
#pragma once

#include <cassert>
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#    define VORL_PLAIN_CELL_ALLOCATION 1
#elif defined(__has_feature)
#    if __has_feature(address_sanitizer)
#        define VORL_PLAIN_CELL_ALLOCATION 1
#    endif
#endif

namespace vorl::support {

template<size_t CELL_SIZE, size_t CELLS_PER_CHUNK = 512>
class CellPool {
public:
    static_assert(CELL_SIZE >= sizeof(void*) && CELL_SIZE % alignof(std::max_align_t) == 0);

#ifdef VORL_PLAIN_CELL_ALLOCATION
    static void* allocate() { return ::operator new(CELL_SIZE); }
    static void release(void* cell) { ::operator delete(cell); }
#else
    static void* allocate()
    {
        State& state = s_state;
        if (auto* cell = state.free) {
            state.free = cell->next;
            return cell;
        }
        if (state.next == state.end) [[unlikely]] {
            state.next = static_cast<unsigned char*>(::operator new(CELL_SIZE * CELLS_PER_CHUNK));
            state.end = state.next + CELL_SIZE * CELLS_PER_CHUNK;
        }
        void* cell = state.next;
        state.next += CELL_SIZE;
        return cell;
    }

    static void release(void* cell)
    {
        State& state = s_state;
        auto* freed = static_cast<FreeCell*>(cell);
        freed->next = state.free;
        state.free = freed;
    }

private:
    struct FreeCell {
        FreeCell* next;
    };
    struct State {
        FreeCell* free { nullptr };
        unsigned char* next { nullptr };
        unsigned char* end { nullptr };
    };
    static inline thread_local State s_state;
#endif
};

// The cell size that holds an object of [size] bytes.
constexpr size_t cell_size_for(size_t size)
{
    return (size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
}

// A base giving [T] class-level new and delete from the cell pool of its size.
template<typename T>
struct PoolAllocated {
    static void* operator new(size_t size)
    {
        assert(size == sizeof(T));
        (void)size;
        return CellPool<cell_size_for(sizeof(T))>::allocate();
    }
    static void operator delete(void* cell) { CellPool<cell_size_for(sizeof(T))>::release(cell); }
};

} // namespace vorl::support
