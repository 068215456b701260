// The program's wiring: the operations that lower layers reach through the
// evaluator's hooks, served by the layers above them. Every program (vorl,
// the build tools, the unit tests, the benchmarks) calls install_hooks once
// before it makes evaluators.
#pragma once

namespace vorl::cli {

// Installs the hooks of every evaluator made from now on: the document
// layer's load of a resolved source, the REPL host's operations and the plan
// compiler's plans.
void install_hooks();

} // namespace vorl::cli
