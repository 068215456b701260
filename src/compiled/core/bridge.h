// The compiled Bel core: native translations of the bootstrap expansion
// helpers, the list core and its predicates, and the step functions of the
// Bel-level evaluator. Each answers what the library's Bel definition of the
// same name answers; where a native entry cannot do that within its bounds,
// it declines and the definition runs. Every car and cdr goes through
// pair_field, every quoted symbol comes from the constant table, and every
// Bel global is read by name from the host table at the call.
#pragma once

#include "compiled/forward.h"
#include "value/value.h"
#include "support/result.h"
#include "machine/step.h"

#include <span>

namespace vorl::evaluator {
class Evaluator;
}

namespace vorl::compiled::core {

// Bootstrap expansion helpers.

// (name bindings): the first cell of [bindings] whose car is identical to
// [name], the very cell; nil when there is none.
Result<Value> bootstrap_global_cell(std::span<Value const> arguments);
Result<Value> bootstrap_global_cell(Value const& name, Value const& bindings);
// The nested vorl-branch form of the whole clause list [clauses].
Result<Value> bootstrap_expand_if_rest(Value const& clauses);
// (parameters): t for a symbol, or a chain of non-nil symbols ending in a
// symbol or nil; nil otherwise.
Result<Value> bootstrap_parameter_list_p(Evaluator& evaluator, std::span<Value const> arguments);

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

// Step functions of the Bel-level evaluator: one dispatch each, answered as
// the next call (an Apply step) or the final value, never run here.

NativeOutcome ev(Evaluator& evaluator, std::span<Value const> arguments);
NativeOutcome mev(Evaluator& evaluator, std::span<Value const> arguments);
NativeOutcome evmark(Evaluator& evaluator, std::span<Value const> arguments);
// The call path, each running the chain of definitions below it up to the
// next step that pushes on the Bel stack or needs a new closure: evcall
// (operator and operands found by the host, then applyf), applyf (applylit,
// vorl/apply-literal, and for a closure vorl/apply-closure and applyclo) and
// applyprim (vorl/apply-primitive and vorl/primitive-answer).
NativeOutcome evcall(Evaluator& evaluator, std::span<Value const> arguments);
NativeOutcome applyf(Evaluator& evaluator, std::span<Value const> arguments);
NativeOutcome applyprim(Evaluator& evaluator, std::span<Value const> arguments);
// vorl/form-if with vorl/if-test and if2 when the host finds the test's value.
NativeOutcome vorl_form_if(Evaluator& evaluator, std::span<Value const> arguments);
// (es a tail): the stack entries (e a) of the forms es, in order, on tail.
Result<Value> vorl_operand_entries(std::span<Value const> arguments);
// (es r arguments): (ARGUMENTS REST), the values of es taken off r.
Result<Value> vorl_pop_arguments(std::span<Value const> arguments);

} // namespace vorl::compiled::core
