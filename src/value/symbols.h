// The symbols that compiled code quotes, the fuel lists of its bounded loops,
// and the car/cdr of native code.
//
// Compiled translations refer to symbols by index into CONSTANTS, never by
// text: fetching one costs a reference-count increment instead of building a
// name. The table and the fuel lists are built once per thread on first use
// and never change; every use shares them.
#pragma once

#include "value/value.h"
#include "support/result.h"

#include <cstddef>

namespace vorl::value {

inline constexpr size_t CONSTANT_COUNT = 94;

// The names of CONSTANTS in index order; compiled code depends on the order.
extern char const* const CONSTANT_NAMES[CONSTANT_COUNT];

// A shared reference to entry [index] (0 to 93) of this thread's table.
Value constant(size_t index);

// Lists of nils bounding native loops by their length: 512 for each global
// lookup while planning and for the dynamic-binding scan, 12 for append.
Value PUBLIC_LOOKUP_FUEL();
Value BINDING_SCAN_FUEL();
Value BOOTSTRAP_SCAN_FUEL();

} // namespace vorl::value

namespace vorl::value {

// The car ([car] true) or cdr of [value] for native code: nil gives nil, any
// other non-pair fails with "expected a pair".
inline Result<Value> pair_field(Value const& value, bool car)
{
    if (value.is_pair())
        return car ? value.car() : value.cdr();
    if (value.is_nil())
        return Value();
    return Error("expected a pair");
}

} // namespace vorl::value
