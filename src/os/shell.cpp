/*
 * Runs one command line through sh and blocks until it ends, reporting a failed start, a failed
 * wait and an unsuccessful end alike as a sys failure.
 */
#include "os/shell.h"

#include "support/format.h"
#include "os/process.h"
#include "support/messages.h"

#include <string>
#include <sys/wait.h>

namespace vorl::os::shell {

Result<void> run(std::string_view command)
{
    auto child = os::process::spawn({ "sh", "-c", std::string(command) });
    if (child.is_error())
        return Error(msg::sys_failure(child.error().message));
    auto status = os::process::wait(child.value());
    if (status.is_error())
        return Error(msg::sys_failure(status.error().message));
    // WEXITSTATUS has meaning only after a normal exit, hence the order.
    if (!WIFEXITED(status.value()) || WEXITSTATUS(status.value()) != 0)
        return Error(msg::sys_failure(support::format::wait_status(status.value())));
    return {};
}

} // namespace vorl::os::shell
