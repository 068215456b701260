// The step functions of the Bel-level evaluator as native entries
// (reference_evaluator.cpp): each does the one dispatch of its Bel definition
// and declines, so that the definition runs, where a step needs a new closure
// or another thread's turn. Globals are read by name at the call.
#pragma once

#include "compiled/forward.h"
#include "value/value.h"
#include "support/result.h"
#include "machine/step.h"

#include <span>

namespace vorl::compiled::core {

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
