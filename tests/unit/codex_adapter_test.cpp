/*
 * Runs take_turn against a test adapter whose request text selects its behaviour, and checks both
 * the reply and what becomes of the child process. The optional slot is the state carried between
 * turns: a turn with an empty slot starts a child, a successful turn leaves it there, and some
 * failures empty the slot so that the next turn starts afresh. VORL_CODEX_ADAPTER names the
 * program to start, so the fixture sets it before each test.
 */
#include "os/codex_adapter.h"

#include "os/output.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace vorl;
using namespace vorl::os::codex_adapter;

namespace {

class CodexAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this, writing to a child that has exited could end the test process by SIGPIPE
        // instead of giving an error to compare.
        os::output::ignore_broken_pipes();
        ::setenv("VORL_CODEX_ADAPTER", VORL_TEST_ADAPTER, 1);
    }
    void TearDown() override
    {
        ::unsetenv("VORL_CODEX_ADAPTER");
        // The signal disposition belongs to the whole process and would otherwise carry over into
        // later tests.
        std::signal(SIGPIPE, SIG_DFL);
    }
};

std::string answer(Result<std::string> const& result)
{
    return result.is_error() ? "error: " + result.error().message : result.value();
}

} // namespace

TEST_F(CodexAdapterTest, RepliesAndFailures)
{
    // 1048576 bytes is the largest request accepted; one more is refused but keeps the child. The
    // "oversized" request gives the same error text yet loses the child.
    struct Case {
        std::string request;
        std::string expected;
        bool keeps_child;
    } cases[] = {
        { "reply:hello λ", "hello λ", true },
        { "empty", "", true },
        { "error:model refused", "error: model refused", true },
        { "status:2", "error: invalid Codex adapter response", true },
        { std::string(1048576, 'x'), "got 1048576 bytes", true },
        { std::string(1048577, 'x'), "error: Codex adapter I/O failed: adapter frame too large", true },
        { "status-only", "error: invalid Codex adapter response", false },
        { "exit", "error: Codex adapter I/O failed: failed to fill whole buffer", false },
        { "oversized", "error: Codex adapter I/O failed: adapter frame too large", false },
        { "bad-utf8", "error: Codex adapter I/O failed: invalid utf-8 sequence of 1 bytes from index 1", false },
    };
    std::optional<CodexAdapter> slot;
    for (auto const& c : cases) {
        // Keeps the megabyte requests out of failure messages.
        std::string label = c.request.substr(0, 20);
        // Refills the slot if the previous case emptied it, so there is a child whose pid can be
        // recorded before the request under test.
        MUST(take_turn(slot, "reply:warm"));
        pid_t child = slot->child();
        EXPECT_EQ(answer(take_turn(slot, c.request)), c.expected) << label;
        EXPECT_EQ(slot.has_value(), c.keeps_child) << label;
        if (slot && c.keeps_child) {
            EXPECT_EQ(slot->child(), child) << label;
        }
    }
    EXPECT_EQ(answer(take_turn(slot, "reply:again")), "again"); // a fresh child
}

TEST_F(CodexAdapterTest, StartFailureIsRetriedNextTurn)
{
    ::setenv("VORL_CODEX_ADAPTER", "/nonexistent/adapter", 1);
    std::optional<CodexAdapter> slot;
    EXPECT_EQ(answer(take_turn(slot, "reply:x")),
        "error: could not start \"/nonexistent/adapter\": No such file or directory (os error 2)");
    EXPECT_FALSE(slot.has_value());

    ::unsetenv("VORL_CODEX_ADAPTER");
    // Copied into a string, because setenv may invalidate the pointer getenv returned.
    std::string path = std::getenv("PATH");
    ::setenv("PATH", "/nonexistent", 1);
    auto missing = take_turn(slot, "reply:x");
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(answer(missing), "error: could not start \"vorl-codex\": No such file or directory (os error 2)");

    ::setenv("VORL_CODEX_ADAPTER", VORL_TEST_ADAPTER, 1);
    EXPECT_EQ(answer(take_turn(slot, "reply:x")), "x");
}

TEST_F(CodexAdapterTest, ShutdownWaitsThenKills)
{
    using Clock = std::chrono::steady_clock;
    // The pid is copied out while the slot still holds the adapter, and the clock starts after the
    // turn, so the time measured is that of destruction alone.
    auto dropped_after = [](std::string const& request, pid_t& child) {
        std::optional<CodexAdapter> slot;
        MUST(take_turn(slot, request));
        child = slot->child();
        auto start = Clock::now();
        slot.reset();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };

    pid_t polite = 0;
    pid_t stubborn = 0;
    EXPECT_LT(dropped_after("reply:bye", polite), 190); // exited by itself, never killed
    auto killed_after = dropped_after("linger", stubborn);
    // The lower bound shows that the child was given time to leave; the upper one that shutdown
    // did not wait on it indefinitely.
    EXPECT_GE(killed_after, 150);
    EXPECT_LT(killed_after, 1500);
    for (pid_t child : { polite, stubborn }) {
        // Signal 0 delivers nothing and just tests whether the pid exists. A zombie would still be
        // found, so failure with ESRCH shows that the child was waited for.
        EXPECT_EQ(::kill(child, 0), -1); // reaped, not left behind
        EXPECT_EQ(errno, ESRCH);
    }
}
