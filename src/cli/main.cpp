// Program entry: collects the arguments, asks whether standard input is a
// terminal, and hands both to the command-line actions, which print every
// message themselves; the exit status is 0, 1 on failure, 2 on usage.
//
// A closed output pipe must end the run with a message, not a signal, so
// SIGPIPE is ignored before anything is written.
#include "cli/actions.h"
#include "repl/host.h"
#include "support/utf8.h"
#include "os/output.h"

#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    vorl::repl::install_hooks();
    vorl::os::output::ignore_broken_pipes();
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.emplace_back(argv[index]);
        if (vorl::support::utf8::validate(arguments.back())) {
            (void)vorl::os::output::print(vorl::os::output::Target::StandardError,
                "vorl: argument " + std::to_string(index) + " is not valid UTF-8\n");
            return 1;
        }
    }
    bool terminal = ::isatty(STDIN_FILENO) == 1;
    return vorl::cli::run_command_line(arguments, terminal);
}
