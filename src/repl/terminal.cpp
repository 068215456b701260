#include "repl/terminal.h"

#include "os/output.h"
#include "os/resources.h"
#include "support/format.h"
#include "support/messages.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace vorl::repl {

namespace {

constexpr std::string_view MODES_OFF = "\x1b[?2004l\x1b[>4m";
constexpr int READ_TIMEOUT_MS = 100;
constexpr uint8_t END_OF_INPUT = 0x04;

// For the abnormal ends: while g_armed is set, a Terminal holds standard
// input's terminal and g_restore has the settings it saved. The SIGTERM
// action from before is put back when it goes.
struct termios g_restore;
volatile sig_atomic_t g_armed = 0;
struct sigaction g_previous_terminate;

// Async-signal-safe, and needs no memory.
void put_back()
{
    (void)!::write(STDOUT_FILENO, MODES_OFF.data(), MODES_OFF.size());
    (void)::tcsetattr(STDIN_FILENO, TCSADRAIN, &g_restore);
}

void put_back_when_out_of_memory()
{
    if (!g_armed)
        return;
    g_armed = 0;
    // What was drawn goes out before the modes are turned off, as on an
    // ordinary end.
    (void)os::output::flush();
    put_back();
}

void put_back_and_terminate(int signal)
{
    if (g_armed)
        put_back();
    // Blocked while its handler runs, the signal raised again ends the
    // process with the default action as the handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void arm(struct termios const& saved)
{
    static bool hooked = false;
    if (!hooked) {
        os::resources::on_out_of_memory(put_back_when_out_of_memory);
        hooked = true;
    }
    g_restore = saved;
    g_armed = 1;
    ::sigaction(SIGTERM, nullptr, &g_previous_terminate);
    // A process started with SIGTERM ignored keeps ignoring it.
    if (g_previous_terminate.sa_handler == SIG_IGN)
        return;
    struct sigaction action { };
    action.sa_handler = put_back_and_terminate;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
}

void disarm()
{
    ::sigaction(SIGTERM, &g_previous_terminate, nullptr);
    g_armed = 0;
}

} // namespace

Result<Terminal> Terminal::save()
{
    struct termios saved;
    if (::tcgetattr(STDIN_FILENO, &saved) < 0)
        return Error(msg::could_not_read_terminal_settings);
    arm(saved);
    return Terminal(saved);
}

Terminal::Terminal(Terminal&& other) noexcept
    : m_saved(other.m_saved)
    , m_held(std::exchange(other.m_held, false))
{
}

Terminal::~Terminal()
{
    if (!m_held)
        return;
    (void)os::output::write(os::output::Target::StandardOutput, MODES_OFF);
    (void)os::output::flush();
    (void)::tcsetattr(STDIN_FILENO, TCSADRAIN, &m_saved);
    // Only now: a SIGTERM until here still puts the terminal back.
    disarm();
}

Result<void> Terminal::enter_raw_mode()
{
    struct termios raw = m_saved;
    raw.c_lflag &= ~(ICANON | ECHO | ISIG);
    raw.c_iflag &= ~(ICRNL | IXON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) < 0)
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
