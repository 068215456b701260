#include "host/shell.h"

#include "capture.h"
#include "host/output.h"
#include "host/streams.h"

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
        EXPECT_EQ(message(shell::run(c.command)), c.expected) << c.command;
}

TEST(Shell, ChildrenGetTheDefaultBrokenPipeBehaviour)
{
    output::ignore_broken_pipes();
    // Bit 12 of SigIgn is SIGPIPE.
    EXPECT_EQ(message(shell::run("test $(( 0x$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status) & 0x1000 )) -eq 0")),
        "ok");
    std::signal(SIGPIPE, SIG_DFL);
}

TEST(Shell, OutputKeepsItsOrderThroughAPipe)
{
    std::string seen;
    {
        test_support::Capture out(STDOUT_FILENO);
        streams::Streams streams;
        MUST(output::print(output::Target::StandardOutput, "a\n"));
        MUST(shell::run("echo b"));
        MUST(streams.write_text("c\n", streams::STANDARD_OUTPUT));
        MUST(shell::run("printf d"));
        MUST(output::write(output::Target::StandardOutput, "e")); // still pending
        MUST(shell::run("printf f"));
        seen = out.take();
    }
    EXPECT_EQ(seen, "a\nb\nc\ndef");
}
