// Loading sources: what the primitive load runs, through the run_source hook
// the program installs on evaluators, and loading the REPL document.
#pragma once

#include "evaluator/evaluator.h"
#include "os/source.h"
#include "support/result.h"

#include <optional>

namespace vorl::document {

// Runs the source a load resolved to, with its examples when the load
// happens inside an example; answers the document's last value. Loads of the
// built-in library documents are recognised (see loading.cpp).
Result<std::optional<Value>> evaluate_source(evaluator::Evaluator& evaluator, Ref<os::source::Source> source);

// Evaluates the built-in repl.vorl.md, then re-attaches the compiled library
// with the REPL rows when it was current before.
Result<void> load_repl(evaluator::Evaluator& evaluator);

} // namespace vorl::document
