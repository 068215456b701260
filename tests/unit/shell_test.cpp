/*
 * Runs shell commands and checks how their exit is reported, which signal handling they inherit,
 * and how their output mixes with the program's own.
 */
#include "os/shell.h"

#include "capture.h"
#include "os/output.h"
#include "os/streams.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace vorl;

namespace {

std::string message(Result<void> const& result) { return result.is_error() ? result.error().message : "ok"; }

} // namespace

TEST(Shell, StatusTexts)
{
    struct Case {
        char const* command;
        char const* expected;
    } cases[] = {
        { "true", "ok" },
        { "exit 3", "sys: exit status: 3" },
        { "kill -TERM $$", "sys: signal: 15 (SIGTERM)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(message(os::shell::run(c.command)), c.expected) << c.command;
}

TEST(Shell, ChildrenGetTheDefaultBrokenPipeBehaviour)
{
    // An ignored signal stays ignored across exec, so without a reset the child would inherit this
    // setting. The shell reads its own mask from /proc.
    os::output::ignore_broken_pipes();
    // Bit 12 of SigIgn is SIGPIPE.
    EXPECT_EQ(message(os::shell::run("test $(( 0x$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status) & 0x1000 )) -eq 0")),
        "ok");
    // Signal handling belongs to the whole process, so the default is put back for later tests.
    std::signal(SIGPIPE, SIG_DFL);
}

TEST(Shell, OutputKeepsItsOrderThroughAPipe)
{
    std::string seen;
    {
        test_support::Capture out(STDOUT_FILENO);
        os::streams::Streams streams;
        MUST(os::output::print(os::output::Target::StandardOutput, "a\n"));
        MUST(os::shell::run("echo b"));
        MUST(streams.write_text("c\n", os::streams::STANDARD_OUTPUT));
        MUST(os::shell::run("printf d"));
        MUST(os::output::write(os::output::Target::StandardOutput, "e")); // still pending
        // The pending e must be flushed before the child starts, or f would reach the pipe first.
        MUST(os::shell::run("printf f"));
        seen = out.take();
    }
    EXPECT_EQ(seen, "a\nb\nc\ndef");
}
