/*
 * Feeds the terminal input from a pipe to check a timeout, the end of input and the width of
 * something that is no terminal.
 */
#include "repl/terminal.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vorl;

TEST(ReplTerminal, InputTimesOutAndEndsAsCtrlDOnce)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    repl::TerminalInput input(ends[0]);
    ASSERT_EQ(::write(ends[1], "ab", 2), 2);
    EXPECT_EQ(MUST(input.read()), std::optional<uint8_t>('a'));
    EXPECT_EQ(MUST(input.read()), std::optional<uint8_t>('b'));
    // The write end is still open, so nothing to read means a timeout, not the end.
    EXPECT_EQ(MUST(input.read()), std::nullopt);
    ::close(ends[1]);
    EXPECT_EQ(MUST(input.read()), std::optional<uint8_t>(0x04));
    EXPECT_EQ(input.read().error().message, "standard input ended");
    EXPECT_EQ(repl::columns(ends[0]), std::nullopt);
    ::close(ends[0]);
}
