/*
 * Checks the text helpers for quoting, system errors, exit statuses and seconds, and how TRY
 * returns an error early from a function that gives a Result.
 */
#include "support/format.h"
#include "support/result.h"

#include <gtest/gtest.h>

using namespace vorl;

TEST(Format, QuotedEscapesLikeDebugStrings)
{
    struct Case {
        char const* text;
        char const* expected;
    } cases[] = {
        { "plain", "\"plain\"" },
        { "a\"b\\c", "\"a\\\"b\\\\c\"" },
        { "line\n\ttab\r", "\"line\\n\\ttab\\r\"" },
        { "\x1b[0m", "\"\\u{1b}[0m\"" },
        { "λ", "\"λ\"" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(support::format::quoted(c.text), c.expected) << c.text;
}

TEST(Format, SystemAndTimingTexts)
{
    EXPECT_EQ(support::format::os_error(2), "No such file or directory (os error 2)");
    EXPECT_EQ(support::format::exit_status(3), "exit status: 3");
    EXPECT_EQ(support::format::seconds(0.5), "0.500000000");
}

static Result<int> half(int n)
{
    if (n % 2)
        return Error("odd");
    return n / 2;
}

static Result<int> quarter(int n)
{
    // For 8, half gives 4 and then 2. For 6 it gives 3, so the second call fails and its error
    // leaves quarter in place of a value.
    int h = TRY(half(n));
    return TRY(half(h));
}

TEST(Format, TryPassesTheFirstErrorUp)
{
    EXPECT_EQ(quarter(8).value(), 2);
    EXPECT_EQ(quarter(6).error().message, "odd");
}
