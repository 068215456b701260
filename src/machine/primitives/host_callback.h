// Host closures standing in for small Bel closures given to library functions
// (the function argument of map, some, find, mem...). The guarded library
// call runs its host replacement only with host functions, so without this a
// callback such as [id _ _] sends the whole call, every element included,
// through the Bel-level evaluator.
//
// A closure (lit clo ENV PARMS BODY) is turned into a host closure only when
// the host evaluates BODY exactly as the Bel-level evaluator would in the
// guarded call's setting (an ordinary stack, the environment [environment]):
// - PARMS is a plain list (value/parameters.h) of at most 256 distinct
//   variables, ENV a proper list of pairs;
// - BODY is built from those variables, literals, quote, and calls of the
//   primitives id, join, car, cdr and type named by a global whose value in
//   [environment] is that primitive and which the call does not give too
//   many arguments; no other special form, macro or function;
// - no variable is one the stack may bind dynamically (err, ins, outs, lock)
//   or one of the built-in scope and globe.
// Such a body has no effect but its value, so a failing call, which makes the
// guarded call decline to the Bel definition, leaves nothing behind.
#pragma once

#include "evaluator/forward.h"
#include "value/value.h"

#include <optional>

namespace vorl::machine {

using evaluator::Evaluator;

// The host closure standing in for the Bel closure [function], or none.
std::optional<Value> host_callback(Evaluator& evaluator, Value const& function, Value const& environment);

} // namespace vorl::machine
