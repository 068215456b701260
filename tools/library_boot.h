// Building the library in an evaluator, from the seed to the loaded built-in
// documents: the road that the image builder takes, and that tests take to get
// a library evaluator without a startup image.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace vorl::eval {
class Evaluator;
}

namespace vorl::library_boot {

// Binds what every image starts from: the primitives under their names
// (without vorl/repl-host when [repl_host] is false), t, o and
// bootstrap-primitives.
void seed(eval::Evaluator& evaluator, bool repl_host = true);

// How the forms of a boot file run: on the host machine, through the Bel-level
// evaluator, or both (all forms on the host, then all of them again as Bel).
enum class Mode {
    Host,
    Bel,
    Twins,
};

// Reads [text] with the bootstrap reader and runs its forms; errors read
// "NAME:LINE: MESSAGE".
Result<void> run_boot_forms(eval::Evaluator& evaluator, std::string_view name, std::string_view text, Mode mode);

// The kernel from library/boot/ under [boot_directory]: host.bel, core.bel,
// evaluator.bel, core.bel as Bel, document.bel as twins, then the Markdown
// boot documents in name order.
Result<void> boot_kernel(eval::Evaluator& evaluator, std::string const& boot_directory);

// Runs the built-in document [name] as a load would, without printing.
Result<void> run_bundled(eval::Evaluator& evaluator, std::string_view name);

} // namespace vorl::library_boot
