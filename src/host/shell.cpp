/*
 * Runs a command line through sh, waits for it, and reports a failed spawn, wait or command as an
 * error starting with "sys: ".
 */
#include "host/shell.h"

#include "common/format.h"
#include "host/process.h"

#include <string>
#include <sys/wait.h>

namespace vorl::shell {

Result<void> run(std::string_view command)
{
    auto child = process::spawn({ "sh", "-c", std::string(command) });
    if (child.is_error())
        return Error("sys: " + child.error().message);
    auto status = process::wait(child.value());
    if (status.is_error())
        return Error("sys: " + status.error().message);
    // An exit code exists only after a normal exit, so WIFEXITED is tested first; death by signal
    // also fails.
    if (!WIFEXITED(status.value()) || WEXITSTATUS(status.value()) != 0)
        return Error("sys: " + format::wait_status(status.value()));
    return {};
}

} // namespace vorl::shell
