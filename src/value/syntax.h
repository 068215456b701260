// Comparing Bel trees, and the binding entry of a name in an environment
// list. Every walk uses an explicit stack and stops on cyclic structure, so no
// tree, however deep or cyclic, makes them recurse or run forever.
#pragma once

#include "value/value.h"

#include <cstdint>

namespace vorl::value {

// Whether [a] and [b] are the same tree: identical atoms or identical objects
// at the leaves, pairs compared car first. With [budget], each pair comparison
// spends one unit and an exhausted budget answers false.
bool same_tree(Value const& a, Value const& b, uint32_t* budget = nullptr);

// Whether two syntax trees are identical: pairs node by node, atoms by Bel id.
inline bool same_syntax(Value const& a, Value const& b) { return same_tree(a, b); }

// Bel's structural equality, used where the Bel = is not bound.
inline bool structurally_equal(Value const& a, Value const& b) { return same_tree(a, b); }

// The pair comparisons one matches-syntax query of the Bel-level evaluator
// may make.
inline constexpr uint32_t MATCH_BUDGET = 512;

// same_tree within [budget], which the comparison spends.
inline bool matches_syntax(Value const& a, Value const& b, uint32_t& budget) { return same_tree(a, b, &budget); }

// The first element of [list] that is a pair whose car is identical to
// [name]; nil when the spine ends or comes back to a pair already walked.
Value binding_before_cycle(Value const& name, Value const& list);

} // namespace vorl::value
