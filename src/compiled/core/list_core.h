// The list core (list_core.cpp): native translations of its predicates, and
// native entries of append, binding, inwhere and get that decline, so that
// the Bel definition runs, where they cannot answer within their bounds.
#pragma once

#include "compiled/forward.h"
#include "value/value.h"
#include "support/result.h"
#include "machine/step.h"

#include <span>

namespace vorl::compiled::core {

// Predicates of the list core. They follow the type primitive: host closures
// and primitives count as pairs, so walking into one fails.

Result<Value> no(std::span<Value const> arguments);
Result<Value> atom(std::span<Value const> arguments);
// Bel char; the name avoids the C++ keyword.
Result<Value> char_(Evaluator& evaluator, std::span<Value const> arguments);
Result<Value> pair(Evaluator& evaluator, std::span<Value const> arguments);
Result<Value> proper(Evaluator& evaluator, std::span<Value const> arguments);
Result<Value> string(Evaluator& evaluator, std::span<Value const> arguments);
// (e): a member tail of (t nil o apply) or (char stream), t for a lit form,
// else whether [e] is a string.
Result<Value> literal(Evaluator& evaluator, std::span<Value const> arguments);
// (e): t for a variable (an ordinary symbol, or a pair headed by vmark).
Result<Value> variable(Evaluator& evaluator, std::span<Value const> arguments);

// Native entries of the list core.

// append of at most 12 copied elements and list changes, else declines.
NativeOutcome try_append(Evaluator& evaluator, std::span<Value const> arguments);
// (v s): the innermost dynamic binding cell of v on the stack s.
NativeOutcome try_binding(Evaluator& evaluator, std::span<Value const> arguments);
// (s): the data of a loc mark on top of s, else nil.
NativeOutcome try_inwhere(Evaluator& evaluator, std::span<Value const> arguments);
// (k kvs [test]): the cell of k in kvs, for keys that = and id agree on.
NativeOutcome try_get(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::compiled::core
