// vorl-check-attach STAMP: checks that the compiled library attaches to the
// library, command-line and REPL images built into vorl, that the accelerated
// library names are served there, and that attaching
// from each image's attach section comes out as attaching in full (see
// attach_check.h), and then touches STAMP. A failure prints "vorl-check-attach: " with the image
// and the reason and exits with status 1, which fails the build.
#include "attach_check.h"
#include "cli/hooks.h"

#include "support/embedded.h"
#include "compiled/table.h"
#include "evaluator/images.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace vorl;

namespace {

Result<void> check(std::string_view name, bool include_repl)
{
    auto image = TRY(evaluator::built_in_image(name));
    auto checked = attach_check::check_image(image, compiled::TABLE, compiled::row_texts(), include_repl);
    if (checked.is_error())
        return Error("the compiled library does not attach to the " + std::string(name) + " image: " + checked.error().message);
    auto accelerated = attach_check::check_accelerated(image, compiled::TABLE);
    if (accelerated.is_error())
        return Error("the " + std::string(name) + " image: " + accelerated.error().message);
    auto prepared = attach_check::check_prepared(image, include_repl);
    if (prepared.is_error())
        return Error("the " + std::string(name) + " image: " + prepared.error().message);
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    cli::install_hooks();
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorl-check-attach STAMP\n");
        return 2;
    }
    // The REPL image is checked with the REPL rows, which attach only there.
    for (auto name : { support::embedded::LIBRARY_IMAGE, support::embedded::CLI_IMAGE, support::embedded::REPL_IMAGE }) {
        auto result = check(name, name == support::embedded::REPL_IMAGE);
        if (result.is_error()) {
            std::fprintf(stderr, "vorl-check-attach: %s\n", result.error().message.c_str());
            return 1;
        }
    }
    std::ofstream(argv[1], std::ios::trunc) << "attached\n";
    return 0;
}
