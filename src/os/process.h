// Starting and waiting for child processes. Every child of the program starts
// here, so that each gets the default SIGPIPE disposition back (the program
// itself ignores it) and finds the program's pending output already written.
#pragma once

#include "support/result.h"

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace vorl::os::process {

// Descriptors the child gets as its standard input, output and error; -1
// keeps the program's own.
struct Redirects {
    int input { -1 };
    int output { -1 };
    int error { -1 };
};

// Starts [arguments][0], found through PATH, with [arguments] as its argument
// vector; fails with the system's error text when it cannot be started.
Result<pid_t> spawn(std::vector<std::string> const& arguments, Redirects redirects = {});

// Waits for [child] to end and answers its wait status.
Result<int> wait(pid_t child);

// Makes a pipe whose two ends are closed in every child started later; answers
// { read end, write end }.
Result<std::pair<int, int>> make_pipe();

} // namespace vorl::os::process
