// The host's side of command-line routing. Which action a command line means
// is decided by the Bel function vorl/cli-action of the router image; the host
// only turns its answer into an action, after checking the answer's shape and
// the number of arguments again, so that a changed policy can never make an
// action run with its arguments missing.
#pragma once

#include "value/value.h"
#include "support/result.h"

#include <cstdint>
#include <span>
#include <string>

namespace vorl::cli {

// An action of the command line. Counts are of all arguments after the
// program name, the option word included.
struct CliAction {
    enum class Kind : std::uint8_t {
        File,      // one argument: run that document
        Stdin,     // no argument: run standard input as a document
        Read,      // two: print the second as read
        Eval,      // one or more: evaluate and print the others
        EvalWith,  // two or more: run the second quietly, evaluate the others in it
        Benchmark, // two: time the second
        Usage,     // print the usage line, exit status 2
        Repl,      // open the document REPL on a built-in document
    };
    Kind kind;
    std::string document; // the built-in document of Repl
};

// The router's first argument: the arguments as a proper list of Bel strings.
Value cli_arguments(std::span<std::string const> arguments);

// The action that the router's [answer] stands for with [argument_count]
// arguments; fails with the router messages when the answer does not fit.
Result<CliAction> cli_action_for(Value const& answer, std::size_t argument_count);

} // namespace vorl::cli
