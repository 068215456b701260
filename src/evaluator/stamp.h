// NativeStamp: the counter values a fast path was made at. Native entries,
// folds and the active compiled library each keep one; it still holds while
// the library-mutation count and the bindings generation are both unchanged
// (Evaluator::still_holds), and any global definition or change to library
// data makes it stale.
#pragma once

#include <cstdint>

namespace vorl::evaluator {

struct NativeStamp {
    uint64_t library_mutations { 0 };
    uint64_t bindings { 0 };

    bool operator==(NativeStamp const&) const = default;
};

} // namespace vorl::evaluator
