// The division of unary counts behind the library's i/, answered on the host.
#pragma once

#include "evaluator/forward.h"
#include "value/value.h"

#include <span>

namespace vorl::machine {

using evaluator::Evaluator;

// (unary-quotient X Y Q) of vorl/fast-library: ((QUOTIENT REMAINDER)), what
// (i/ X Y Q) answers, when X is nil or a proper list and Y a proper,
// non-empty list. Y's cells are dropped from X while at least as many are
// left; QUOTIENT is Q with a t joined on for each drop, where a nil Q
// becomes the library's i1 itself, and REMAINDER is the cells of X left, X's
// own tail, or nil. Nil for any other arguments (a cyclic or dotted list, an
// empty divisor, on which the definition never ends) and when the library
// snapshot holds no i1.
Value fast_unary_quotient(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::machine
