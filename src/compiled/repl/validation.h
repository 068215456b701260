// The compiled validation of a submission: every code and example section is
// read before anything runs, and the first read that fails decides the
// answer. Each function answers what its definition in repl.vorl.md answers,
// sharing the sections and the read results rather than copying them.
#pragma once

#include "compiled/forward.h"
#include "machine/step.h"
#include "support/result.h"
#include "value/value.h"

#include <span>

namespace vorl::compiled::repl {

// (state section): the validation state after [section]: (ok SECTIONS) with
// the section pushed, read when it is not a text section, or the failure
// (STATUS DETAIL) of its read; a failed state passes unchanged.
Result<Value> vorl_repl_validate(Evaluator& evaluator, std::span<Value const> arguments);

// The entry of vorl/repl-validate-sections (state sections): the state after
// validating every section in order, in one loop.
machine::NativeOutcome entry_repl_validate_sections(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::compiled::repl
