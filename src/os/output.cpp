// One buffer for both standard descriptors, tagged with the target whose bytes
// it holds; see output.h for why there is exactly one.
#include "os/output.h"

#include "support/format.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace vorl::os::output {

namespace {

struct Pending {
    std::string bytes;
    Target target { Target::StandardOutput };
};

Pending& pending()
{
    static Pending instance;
    return instance;
}

} // namespace

Result<void> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<size_t>(written));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor shared with a program that made it non-blocking.
            pollfd ready { fd, POLLOUT, 0 };
            ::poll(&ready, 1, -1);
            continue;
        }
        return Error(support::format::os_error(errno));
    }
    return {};
}

Result<void> flush()
{
    auto& state = pending();
    if (state.bytes.empty())
        return {};
    auto result = write_all(static_cast<int>(state.target), state.bytes);
    state.bytes.clear();
    return result;
}

Result<void> write(Target target, std::string_view bytes)
{
    auto& state = pending();
    if (state.target != target) {
        TRY(flush());
        state.target = target;
    }
    state.bytes.append(bytes);
    return {};
}

Result<void> print(Target target, std::string_view bytes)
{
    TRY(write(target, bytes));
    return flush();
}

void ignore_broken_pipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace vorl::os::output
