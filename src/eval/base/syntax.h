// Structural queries on Bel data that the Bel-level evaluator hands to the
// host: whether two trees are the same syntax, and the binding entry of a
// name in an environment list. Both are bounded so that neither a large tree
// nor a cyclic list can make them run long or recurse.
#pragma once

#include "bootstrap/value.h"

#include <cstdint>

namespace vorl::eval::base {

// The pair comparisons one matches-syntax query may make.
inline constexpr uint32_t MATCH_BUDGET = 512;

// Whether [a] and [b] are the same tree: identical atoms at the leaves, pairs
// compared car first, each pair comparison taking one unit of [budget]. An
// exhausted budget answers false.
bool matches_syntax(Value const& a, Value const& b, uint32_t& budget);

// The first element of [list] that is a pair whose car is identical to
// [name]; nil when the spine ends or comes back to a pair already walked.
Value binding_before_cycle(Value const& name, Value const& list);

} // namespace vorl::eval::base
