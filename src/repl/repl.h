// The document REPL: `vorl` at a terminal. Its editing, reading, evaluation
// and transcript are Bel code of the built-in repl.vorl.md; this is the host
// side, which owns the terminal.
#pragma once

#include "evaluator/evaluator.h"
#include "support/result.h"
#include "value/value.h"

#include <memory>
#include <string>
#include <string_view>

namespace vorl::repl {

struct Prepared {
    std::unique_ptr<evaluator::Evaluator> evaluator;
    Value state;
    // The start document, printed when the REPL opens.
    std::string text;
};

// The evaluator and the first REPL state for the built-in document [name].
// The default start document takes both from the REPL image, with no Bel
// code run; any other document is submitted to a fresh REPL.
Result<Prepared> prepare(std::string_view name);

// Runs the REPL on the built-in document [name] at the terminal on standard
// input and output until the user leaves it.
Result<void> run(std::string_view name);

} // namespace vorl::repl
