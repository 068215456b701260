// The `sys` service: one shell command with the program's standard streams.
#pragma once

#include "support/result.h"

#include <string_view>

namespace vorl::os::shell {

// Runs `sh -c [command]` with the standard streams inherited and waits for it.
// Fails with "sys: {}" holding the system's error text when the shell cannot
// be started or waited for, or the description of any status other than a
// clean exit with code 0.
Result<void> run(std::string_view command);

} // namespace vorl::os::shell
