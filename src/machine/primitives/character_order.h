// The character comparisons of the library's <, >, <= and >=, answered on the
// host. The library compares two characters by the bit strings its table
// chars gives them (vorl/char-bits, vorl/bits-less); this walks the same
// table and the same bits, so it answers exactly what those definitions
// answer, and declines wherever they would fail or could not be followed.
#pragma once

#include "evaluator/forward.h"
#include "value/value.h"

#include <span>

namespace vorl::machine {

using evaluator::Evaluator;

// (character-order ARGS REVERSED NEGATED) of vorl/fast-library: (V), V the
// value of (pairwise bin< ARGS) (or, with NEGATED, of pairwise over the
// negation of bin<), taken over ARGS reversed when REVERSED is true, when
// every pair of arguments the walk compares is two characters that chars
// holds. So < is (nil nil), > (t nil), >= (nil t) and <= (t t). Nil when the
// compiled library is inactive, when globe no longer binds what the library
// bound (chars, comfns and the comparison definitions included), or when any
// compared argument is not a character chars holds. [globe] is the global
// globe's value, null when it is unbound.
Value fast_character_order(Evaluator& evaluator, Value const* globe, std::span<Value const> arguments);

} // namespace vorl::machine
