// vorl-check-attach STAMP: checks that the compiled library attaches to the
// library and command-line images built into vorl (see attach_check.h) and
// then touches STAMP. A failure prints "vorl-check-attach: " with the image
// and the reason and exits with status 1, which fails the build.
#include "attach_check.h"
#include "repl/host.h"

#include "support/embedded.h"
#include "compiled/table.h"
#include "evaluator/images.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace vorl;

namespace {

Result<void> check(std::string_view name)
{
    auto image = TRY(evaluator::built_in_image(name));
    auto checked = attach_check::check_image(image, compiled::TABLE, compiled::row_texts());
    if (checked.is_error())
        return Error("the compiled library does not attach to the " + std::string(name) + " image: " + checked.error().message);
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    repl::install_hooks();
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorl-check-attach STAMP\n");
        return 2;
    }
    for (auto name : { support::embedded::LIBRARY_IMAGE, support::embedded::CLI_IMAGE }) {
        auto result = check(name);
        if (result.is_error()) {
            std::fprintf(stderr, "vorl-check-attach: %s\n", result.error().message.c_str());
            return 1;
        }
    }
    std::ofstream(argv[1], std::ios::trunc) << "attached\n";
    return 0;
}
