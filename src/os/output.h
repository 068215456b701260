// The program's one writer for standard output and standard error.
//
// Result lines, Bel stream writes, error messages and terminal drawing all go
// through here, and `sys` and the Codex adapter flush it before a child starts,
// so nothing the user sees can overtake anything written earlier. Bytes are
// held for one target at a time: writing to the other target first writes out
// what is pending. Nothing in the program may print to descriptors 1 and 2
// through stdio or iostreams.
#pragma once

#include "support/result.h"

#include <string_view>

namespace vorl::os::output {

enum class Target {
    StandardOutput = 1,
    StandardError = 2,
};

// Queues [bytes] for [target]; bytes pending for the other target are written
// out first. Fails only when that earlier write fails.
Result<void> write(Target target, std::string_view bytes);

// Writes out every pending byte. On failure the unwritten rest is dropped, so a
// later flush never repeats or reorders it.
Result<void> flush();

// Writes [bytes] to [target] and flushes: what a printed result or a stream
// write does.
Result<void> print(Target target, std::string_view bytes);

// Writes all of [bytes] to descriptor [fd], retrying short, interrupted and
// would-block writes; fails with the system's error text.
Result<void> write_all(int fd, std::string_view bytes);

// Makes a write to a closed pipe fail with EPIPE instead of killing the
// process. Children get the default disposition back when they start.
void ignore_broken_pipes();

} // namespace vorl::os::output
