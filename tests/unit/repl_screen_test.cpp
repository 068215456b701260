#include "repl_fixture.h"

#include "repl/screen.h"

#include <gtest/gtest.h>

using namespace vorl;
using testing_support::Sink;

TEST(ReplScreen, VisibleReplacesWhatCannotBeShown)
{
    struct Case {
        char const* bytes;
        char const* shown;
    };
    Case const cases[] = {
        { "a\tb\nc", "a\tb\nc" },
        { "\xc3", "\xef\xbf\xbd" },
        { "\xc3\xa9", "\xc3\xa9" },
        { "\x01\r\x1b", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "\x7f\xc2\x85\xc2\xa0", "\xef\xbf\xbd\xef\xbf\xbd\xc2\xa0" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(repl::visible(c.bytes), c.shown) << c.bytes;
}

TEST(ReplScreen, RowsCountLineFeedsAndWrappedRows)
{
    struct Case {
        std::string text;
        std::optional<size_t> columns;
        size_t rows;
    };
    Case const cases[] = {
        { "abc", 10, 0 },
        { "a\nb\n", 10, 2 },
        { "a\nb\n", std::nullopt, 2 },
        { std::string(25, 'x'), std::nullopt, 0 },
        // A full row leaves the cursor on it until the next character.
        { std::string(10, 'x'), 10, 0 },
        { std::string(11, 'x'), 10, 1 },
        { std::string(10, 'x') + "\n", 10, 1 },
        { std::string(25, 'x') + "\n" + std::string(5, 'y'), 10, 3 },
        // Wide characters take two columns and do not split over rows.
        { "123456789\xe4\xb8\x80", 10, 1 },
        { "12345678\xe4\xb8\x80", 10, 0 },
        { "e\xcc\x81", 1, 0 },
        { "\t\t", 10, 0 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(repl::rows_below(c.text, c.columns), c.rows) << c.text;
}

TEST(ReplScreen, DrawReturnsToThePromptRow)
{
    Sink sink(10);
    auto drawn = MUST(repl::draw(sink, "> ", "abcdefghijkl", ""));
    EXPECT_EQ(drawn, "> abcdefghijkl");
    drawn = MUST(repl::draw(sink, "> ", "ab\ncd", drawn));
    EXPECT_EQ(drawn, "> ab\ncd");
    EXPECT_EQ(sink.text, "\r\x1b[J> abcdefghijkl\r\x1b[1A\x1b[J> ab\ncd");
}

// After a resize the terminal has re-wrapped the text of the last draw: the
// redraw goes up the rows it takes at the new width.
TEST(ReplScreen, DrawAfterAResizeCountsRowsAtTheNewWidth)
{
    struct Case {
        std::string bytes;
        std::optional<size_t> before;
        std::optional<size_t> after;
        char const* up;
    };
    Case const cases[] = {
        // 100 columns of text: three rows at 40, one full row at 100.
        { std::string(98, 'b'), 40, 100, "" },
        // 102 columns: two rows at 100, three at 40.
        { std::string(100, 'a'), 100, 40, "\x1b[2A" },
        { "ab\n" + std::string(45, 'c'), 40, 100, "\x1b[1A" },
        { std::string(120, 'c'), 100, std::nullopt, "" },
        { std::string(30, 'c'), std::nullopt, 10, "\x1b[3A" },
    };
    for (auto const& c : cases) {
        Sink sink(c.before);
        auto drawn = MUST(repl::draw(sink, "> ", c.bytes, ""));
        sink.resize(c.after);
        sink.text.clear();
        MUST(repl::draw(sink, "> ", "z", drawn));
        EXPECT_EQ(sink.text, std::string("\r") + c.up + "\x1b[J> z") << c.bytes;
    }
}
