// Building the library in an evaluator, from the seed to the loaded built-in
// documents: the road that the image builder takes, and that tests take to get
// a library evaluator without a startup image.
#pragma once

#include "support/result.h"
#include "document/document.h"
#include "os/source.h"

#include <functional>
#include <string>
#include <string_view>

namespace vorl::evaluator {
class Evaluator;
}

namespace vorl::library_boot {

// Binds what every image starts from: the primitives under their names
// (without vorl/repl-host when [repl_host] is false), t, o and
// bootstrap-primitives.
void seed(evaluator::Evaluator& evaluator, bool repl_host = true);

// How the forms of a boot file run: on the host machine, through the Bel-level
// evaluator, or both (all forms on the host, then all of them again as Bel).
enum class Mode {
    Host,
    Bel,
    Twins,
};

// How the image builder keeps native entries in force while the kernel
// loads, so that the Bel-level evaluator runs natively; empty functions do
// nothing, and tests leave both empty to run the kernel interpreted.
struct Arming {
    // Before a file's forms run as Bel, and before each boot document.
    std::function<Result<void>(evaluator::Evaluator&)> attach;
    // After each form that a document block ran on the host.
    document::HostFormHook after_host_form;
};

// Reads [text] with the bootstrap reader, its forms located in [source]
// when one is given, and runs them, calling [before_bel] between the host and
// the Bel forms; errors read "NAME:LINE: MESSAGE".
Result<void> run_boot_forms(evaluator::Evaluator& evaluator, std::string_view name, std::string_view text, Mode mode,
    std::function<Result<void>(evaluator::Evaluator&)> const& before_bel = {}, RefPtr<os::source::Source> source = {});

// The kernel: host.bel from library/boot/ under [boot_directory], the built-in
// base.bel and core.bel on the host, evaluator.bel, then through the Bel-level
// evaluator the built-in bootstrap-assignment.bel, base.bel and core.bel, and
// document.bel as twins; then, with [with_documents], the Markdown boot
// documents in name order.
Result<void> boot_kernel(evaluator::Evaluator& evaluator, std::string const& boot_directory, Arming const& arming = {}, bool with_documents = true);

// Runs the built-in document [name] as a load would, without printing.
Result<void> run_bundled(evaluator::Evaluator& evaluator, std::string_view name, document::HostFormHook const& after_host_form = {});

} // namespace vorl::library_boot
