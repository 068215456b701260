// posix_spawnp reports a failed exec as its own error number, so a program
// that cannot be started is an ordinary error text here, never a half-started
// child.
#include "os/process.h"

#include "support/format.h"
#include "os/output.h"
#include "support/messages.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; passing it on gives the child this process's
// environment.
extern char** environ;

namespace vorl::os::process {

Result<pid_t> spawn(std::vector<std::string> const& arguments, Redirects redirects)
{
    // Holds borrowed pointers into [arguments], which outlives the call; the null added last ends
    // the vector.
    std::vector<char*> argv;
    for (auto const& argument : arguments) {
        // A C string stops at its first NUL, so the child would silently get a shortened argument.
        if (argument.find('\0') != std::string::npos)
            return Error(msg::argument_contains_nul);
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    (void)os::output::flush(); // the child must not overtake what was printed before it

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int targets[3] = { redirects.input, redirects.output, redirects.error };
    // dup2 leaves the copy without close-on-exec, so an end from make_pipe survives as descriptor
    // 0, 1 or 2 while the original closes at exec.
    for (int fd = 0; fd < 3; ++fd) {
        if (targets[fd] >= 0)
            posix_spawn_file_actions_adddup2(&actions, targets[fd], fd);
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, so SIGPIPE has to be reset explicitly.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    // The error number is the return value; errno is not used.
    int error = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return Error(support::format::os_error(error));
    return child;
}

Result<int> wait(pid_t child)
{
    int status = 0;
    // A signal handler can interrupt the wait, so EINTR retries. The status is still encoded and
    // needs WIFEXITED and its relatives.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return Error(support::format::os_error(errno));
    }
    return status;
}

Result<std::pair<int, int>> make_pipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) < 0)
        return Error(support::format::os_error(errno));
    return std::pair { ends[0], ends[1] };
}

} // namespace vorl::os::process
