// The compiled section runner of a submission: text sections are saved, code
// sections are saved and their forms run through the interpreted
// vorl/repl-code-form, example sections run entry by entry and record each
// outcome (outcomes.h). An example (quote X) whose answer needs no evaluation
// is answered by vorl/constant-result without evaluating anything, and the
// entry of vorl/evaluate-form uses the same shortcut. Each answers what its
// definition answers.
#pragma once

#include "compiled/forward.h"
#include "machine/step.h"
#include "support/result.h"
#include "value/value.h"

#include <span>

namespace vorl::compiled::repl {

// (kind form expectation): (generated X) or (checked X) for an example (quote
// X) whose outcome identity can judge, else nil, asking for the evaluation.
Result<Value> vorl_constant_result(std::span<Value const> arguments);

// The entry of vorl/evaluate-form (kind form expectation): the constant
// result when there is one; declines otherwise, so that the definition
// evaluates the form.
machine::NativeOutcome entry_evaluate_form(Evaluator& evaluator, std::span<Value const> arguments);
// The entry of vorl/repl-run-section (state section): the run state after
// one validated section.
machine::NativeOutcome entry_repl_run_section(Evaluator& evaluator, std::span<Value const> arguments);
// The entry of vorl/repl-run-example (state entry): the example state after
// one example entry.
machine::NativeOutcome entry_repl_run_example(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::compiled::repl
