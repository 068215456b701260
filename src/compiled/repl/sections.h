// The compiled section scan of a submission and the text joining it uses:
// vorl/repl-scan folds chunks into sections, vorl/repl-section closes the
// fragments gathered so far into one section, vorl/repl-fence-kind names the
// kind of section a fence's body makes. Each answers what its definition in
// repl.vorl.md answers, sharing texts and fences rather than copying them.
#pragma once

#include "compiled/forward.h"
#include "support/result.h"
#include "value/value.h"

#include <span>

namespace vorl::compiled::repl {

// (reversed text): the characters of [text] pushed onto [reversed].
Result<Value> vorl_repl_prepend_text(std::span<Value const> arguments);
// (parts): the texts of [parts] joined, in order, as a new text. Folds with
// the globals repl-fold and vorl/repl-prepend-text, as the definition does.
Result<Value> vorl_repl_flatten(Evaluator& evaluator, std::span<Value const> arguments);
// (fence): code or example for fences of those kinds, else text.
Result<Value> vorl_repl_fence_kind(std::span<Value const> arguments);
// (kind fragments): (KIND TEXT), TEXT the fragments (newest first) joined in
// source order; a single fragment is shared.
Result<Value> vorl_repl_section(Evaluator& evaluator, std::span<Value const> arguments);
// (state chunk): the scan state after [chunk].
Result<Value> vorl_repl_scan(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::compiled::repl
