/*
 * Keeps a child process at the far end of two pipes and exchanges one request for one reply at a
 * time. start makes the pipes and spawns the child, turn writes a frame and blocks until a status
 * byte and a reply frame arrive, and the destructor closes the pipes and reaps the child.
 * take_turn ties these together: it fills the caller's slot on demand and empties it once a turn
 * has set m_broken.
 */
#include "os/codex_adapter.h"

#include "support/format.h"
#include "os/output.h"
#include "os/process.h"
#include "support/messages.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace vorl::os::codex_adapter {

namespace {

// An adapter that has its input closed gets 200 ms to exit on its own before
// it is killed: long enough for a well-behaved child, short enough that a
// stuck one does not hold up the exit.
constexpr int SHUTDOWN_CHECKS = 20;
// 10 ms, so 20 checks make up the 200 ms.
constexpr long SHUTDOWN_INTERVAL_NS = 10'000'000;

Error io_failure(Error const& error)
{
    return Error(msg::codex_io_failed(error.message));
}

} // namespace

CodexAdapter::CodexAdapter(pid_t child, int input, int output)
    : m_child(child)
    , m_input(input)
    , m_output(output)
    , m_reader(std::make_unique<os::adapter_frame::BufferedReader>(output))
{
}

// The -1 values make the source's destructor skip its closes and the wait, so the child and both
// descriptors have one owner. The reader moves as a pointer and keeps its buffered bytes.
CodexAdapter::CodexAdapter(CodexAdapter&& other) noexcept
    : m_child(other.m_child)
    , m_input(other.m_input)
    , m_output(other.m_output)
    , m_reader(std::move(other.m_reader))
    , m_broken(other.m_broken)
{
    other.m_child = -1;
    other.m_input = -1;
    other.m_output = -1;
}

Result<CodexAdapter> CodexAdapter::start()
{
    char const* configured = std::getenv("VORL_CODEX_ADAPTER");
    std::string program = configured ? configured : "vorl-codex";
    auto failed = [&](Error const& error) {
        return Error(msg::could_not_start(support::format::quoted(program), error.message));
    };

    auto to_child = os::process::make_pipe();
    if (to_child.is_error())
        return failed(to_child.error());
    auto from_child = os::process::make_pipe();
    if (from_child.is_error()) {
        ::close(to_child.value().first);
        ::close(to_child.value().second);
        return failed(from_child.error());
    }
    // Each pair is { read end, write end }: the child reads from the first pipe and writes to the
    // second.
    auto [child_input, input] = to_child.value();
    auto [output, child_output] = from_child.value();

    // The child's ends are closed here whether or not the spawn worked. If this process kept
    // child_output open, a dead child would never show up as end of data on output.
    auto child = os::process::spawn({ program }, { .input = child_input, .output = child_output });
    ::close(child_input);
    ::close(child_output);
    if (child.is_error()) {
        ::close(input);
        ::close(output);
        return failed(child.error());
    }
    return CodexAdapter(child.value(), input, output);
}

CodexAdapter::~CodexAdapter()
{
    // Closing the input comes first because the end of data it causes is what asks the child to
    // exit.
    if (m_input >= 0)
        ::close(m_input);
    if (m_child > 0) {
        bool exited = false;
        for (int check = 0; check < SHUTDOWN_CHECKS && !exited; ++check) {
            int status = 0;
            pid_t answer = ::waitpid(m_child, &status, WNOHANG);
            // An answer of 0 means the child is still running. An error other than EINTR, such as
            // ECHILD, also ends the loop, since waiting longer would not help.
            exited = answer == m_child || (answer < 0 && errno != EINTR);
            if (!exited) {
                timespec pause { 0, SHUTDOWN_INTERVAL_NS };
                ::nanosleep(&pause, nullptr);
            }
        }
        // SIGKILL cannot be caught, so the blocking wait after it ends soon and leaves no zombie.
        if (!exited) {
            ::kill(m_child, SIGKILL);
            (void)os::process::wait(m_child);
        }
    }
    if (m_output >= 0)
        ::close(m_output);
}

Result<std::string> CodexAdapter::turn(std::string_view request)
{
    // An oversized request is refused before anything reaches the pipe, so
    // the child stays usable.
    auto frame = os::adapter_frame::encode(request);
    if (frame.is_error())
        return io_failure(frame.error());

    // Once a write or read has failed part-way, the position in the stream is unknown and a later
    // turn could take leftover bytes for its reply.
    auto broke = [this](Error const& error) {
        m_broken = true;
        return io_failure(error);
    };
    if (auto written = os::output::write_all(m_input, frame.value()); written.is_error())
        return broke(written.error());
    char status = 0;
    if (auto read = m_reader->read_exact(&status, 1); read.is_error())
        return broke(read.error());
    auto reply = os::adapter_frame::read(*m_reader);
    if (reply.is_error())
        return broke(reply.error());

    if (!reply.value()) {
        m_broken = true; // the child closed its output: it can never answer again
        return Error(msg::invalid_codex_response);
    }
    // The whole frame has been consumed by now whatever the status, so an error reply leaves the
    // stream in step and the child in use.
    if (status == 0)
        return std::move(*reply.value());
    if (status == 1)
        return Error(std::move(*reply.value()));
    return Error(msg::invalid_codex_response);
}

Result<std::string> take_turn(std::optional<CodexAdapter>& slot, std::string_view request)
{
    if (!slot)
        slot.emplace(TRY(CodexAdapter::start()));
    auto reply = slot->turn(request);
    // The reply owns its text, so it outlives the adapter. The reset runs the destructor and can
    // take the full grace period.
    if (slot->broken())
        slot.reset();
    return reply;
}

} // namespace vorl::os::codex_adapter
