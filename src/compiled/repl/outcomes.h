// The compiled recording of example outcomes: what one example adds to the
// transcript (text fragments, newest first) and to the display lines (newest
// first). Each function answers what its definition in repl.vorl.md answers;
// the texts "=> ", "✓" and "err> " are the definition's own string objects,
// taken from the literal vector, so the answers are identical to interpreted
// ones. Rendering a value and protecting a saved result stay interpreted,
// called by name.
#pragma once

#include "compiled/forward.h"
#include "support/result.h"
#include "value/value.h"

#include <span>

namespace vorl::compiled::repl {

// (state source outcome): the example state after the outcome of the entry
// whose text is [source], with the values nested loads queued shown first.
Result<Value> vorl_repl_finish_example(Evaluator& evaluator, std::span<Value const> arguments);
// (transcript output source separator status detail): the example state
// after one outcome.
Result<Value> vorl_repl_example_result(Evaluator& evaluator, std::span<Value const> arguments);
// (values output): one display line per value, rendered, pushed in order.
Result<Value> vorl_repl_render_loaded(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::compiled::repl
