#include "repl/terminal.h"

#include "os/output.h"
#include "os/process.h"
#include "support/format.h"
#include "support/messages.h"
#include "support/utf8.h"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorl::repl {

namespace {

constexpr std::string_view MODES_OFF = "\x1b[?2004l\x1b[>4m";
constexpr int READ_TIMEOUT_MS = 100;
constexpr uint8_t END_OF_INPUT = 0x04;

bool succeeded(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs stty with [arguments] on the program's own streams; answers its wait
// status.
Result<int> stty(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "stty");
    auto child = TRY(os::process::spawn(arguments));
    return os::process::wait(child);
}

Result<std::string> read_all(int fd)
{
    std::string bytes;
    char buffer[512];
    for (;;) {
        auto count = ::read(fd, buffer, sizeof buffer);
        if (count == 0)
            return bytes;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return Error(support::format::os_error(errno));
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
}

} // namespace

Result<Terminal> Terminal::save()
{
    auto [read_end, write_end] = TRY(os::process::make_pipe());
    auto child = os::process::spawn({ "stty", "-g" }, { -1, write_end, write_end });
    ::close(write_end);
    if (child.is_error()) {
        ::close(read_end);
        return child.release_error();
    }
    auto captured = read_all(read_end);
    ::close(read_end);
    auto status = TRY(os::process::wait(child.value()));
    auto text = TRY(std::move(captured));
    if (!succeeded(status))
        return Error(msg::could_not_read_terminal_settings);
    return Terminal(support::utf8::trimmed_lossy(text));
}

Terminal::Terminal(Terminal&& other) noexcept
    : m_saved(std::move(other.m_saved))
    , m_held(std::exchange(other.m_held, false))
{
}

Terminal::~Terminal()
{
    if (!m_held)
        return;
    (void)os::output::write(os::output::Target::StandardOutput, MODES_OFF);
    (void)os::output::flush();
    (void)stty({ m_saved });
}

Result<void> Terminal::enter_raw_mode()
{
    auto status = TRY(stty({ "-icanon", "-echo", "-icrnl", "-ixon", "-isig", "min", "0", "time", "1" }));
    if (!succeeded(status))
        return Error(msg::could_not_configure_terminal_input);
    return {};
}

std::optional<size_t> columns(int fd)
{
    struct winsize size { };
    if (::ioctl(fd, TIOCGWINSZ, &size) < 0 || size.ws_col == 0)
        return std::nullopt;
    return size.ws_col;
}

Result<std::optional<uint8_t>> TerminalInput::read()
{
    if (m_next < m_end)
        return std::optional { static_cast<uint8_t>(m_buffer[m_next++]) };
    if (m_ended)
        return Error(msg::standard_input_ended);
    struct pollfd ready { m_fd, POLLIN, 0 };
    int polled;
    while ((polled = ::poll(&ready, 1, READ_TIMEOUT_MS)) < 0) {
        if (errno != EINTR)
            return Error(support::format::os_error(errno));
    }
    if (polled == 0)
        return std::optional<uint8_t> {};
    ssize_t count;
    while ((count = ::read(m_fd, m_buffer, sizeof m_buffer)) < 0) {
        if (errno != EINTR)
            return Error(support::format::os_error(errno));
    }
    if (count == 0) {
        m_ended = true;
        return std::optional { END_OF_INPUT };
    }
    m_next = 1;
    m_end = static_cast<size_t>(count);
    return std::optional { static_cast<uint8_t>(m_buffer[0]) };
}

} // namespace vorl::repl
