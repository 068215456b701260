/*
 * Reads Bel source with the bootstrap reader and compares the values, errors, line numbers and
 * symbol identity it produces. read_all loops over a text's forms and show turns each one back
 * into Bel syntax, so most syntax cases are plain string comparisons. Tests of single errors and
 * sites call read_form directly, with 0 as the starting depth. The last test feeds random bytes to
 * check that the reader advances and stays within its input.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bootstrap_reader/reader.h"
#include "support/utf8.h"

using namespace vorl;

namespace {

// Bel syntax for what the reader makes: strings as "...", characters as \c
// (control and space characters by code, \32).
std::string show(Value const& value)
{
    switch (value.tag()) {
    case Value::Tag::Nil:
        return "nil";
    case Value::Tag::Symbol:
        return std::string(value.symbol_text());
    case Value::Tag::Character: {
        auto const c = value.as_character();
        std::string text = "\\";
        // Code 32 is the space, so it comes out as \32 and the bell as \7, which keeps invisible
        // characters readable in a failure message.
        if (c <= 32)
            text += std::to_string(c);
        else
            support::utf8::append(text, c);
        return text;
    }
    case Value::Tag::Pair:
        break;
    default:
        return "?";
    }
    // A value counts as a string when each car is a character and each cdr is a pair or nil, so a
    // dotted tail rules it out. The walk follows cdrs to the end and needs a value without cycles.
    bool is_string = true;
    for (auto const* cell = &value; cell->is_pair(); cell = &cell->cdr()) {
        if (!cell->car().is_character() || (!cell->cdr().is_list()))
            is_string = false;
    }
    if (is_string) {
        std::string text = "\"";
        // Quotes and backslashes are added without escapes: a string of a, a quote and b is shown
        // as "a"b", as the table below expects.
        for (auto const* cell = &value; cell->is_pair(); cell = &cell->cdr())
            support::utf8::append(text, cell->car().as_character());
        return text + "\"";
    }
    std::string text = "(";
    auto const* cell = &value;
    for (; cell->is_pair(); cell = &cell->cdr()) {
        // Compares addresses, not contents: just the first cell is value itself, so later elements
        // get a space before them.
        if (cell != &value)
            text += ' ';
        text += show(cell->car());
    }
    // The loop stops at the tail. Nil adds nothing, so (x . (y)) is shown as (x y), while (a b .
    // c) keeps its dot.
    if (!cell->is_nil())
        text += " . " + show(*cell);
    return text + ")";
}

// Every form of [text] shown and separated by "|", or the first error as "error: ...".
std::string read_all(std::string_view text)
{
    vorl::bootstrap_reader::Reader reader(text);
    std::string shown;
    for (;;) {
        // Must come before at_end: with only blanks or a comment left, read_form would report
        // "expected a Bel expression" instead of the loop ending normally.
        reader.skip_trivia();
        if (reader.at_end())
            return shown;
        auto form = reader.read_form(0);
        // Forms already shown are dropped, so a caller sees either the whole text or just the
        // error.
        if (form.is_error())
            return "error: " + form.error().message;
        if (!shown.empty())
            shown += '|';
        shown += show(form.value());
    }
}

std::string nested(std::size_t depth, std::string_view inner)
{
    // nested(2, "x") gives ((x)).
    return std::string(depth, '(') + std::string(inner) + std::string(depth, ')');
}

} // namespace

TEST(Reader, ReadsTheSubset)
{
    // Literals such as "\xff" "a" are split because a hex escape would otherwise take the a as
    // another digit. That lone byte is not valid UTF-8 and reads as U+FFFD, the bytes ef bf bd.
    struct Case {
        std::string_view text, expected;
    } const cases[] = {
        { "(a b . c)", "(a b . c)" },
        { "(a .b)", "(a .b)" },
        { "(x . (y))", "(x y)" },
        { "(a\tb\xc2\xa0" "c\n)", "(a b c)" },
        { "(a ; note\n b)", "(a b)" },
        { "[f _]", "(fn (_) (f _))" },
        { "[]", "(fn (_) nil)" },
        { "[a . b]", "(fn (_) (a . b))" },
        { "'x", "(quote x)" },
        { "`(a ,b)", "(quasiquote (a (unquote b)))" },
        { ",@x", "(unquote @x)" },
        { "a'b", "a|(quote b)" },
        { "\"a\\\"b\"", "\"a\"b\"" },
        { "\"\\n\\\\\"", "\"n\\\"" },
        { "\"\"", "nil" },
        { "\\a \\( \\\\ \\\" \\; \\\xc3\xa9", "\\a|\\(|\\\\|\\\"|\\;|\\\xc3\xa9" },
        { "\\ ", "\\32" },
        { "\\\n", "\\10" },
        { "\\bel \\tab \\lf \\cr \\sp", "\\7|\\9|\\10|\\13|\\32" },
        { "(\\a)", "\"a\"" },
        { "nil NIL 123 x.y a|b {c}", "nil|NIL|123|x.y|a|b|{c}" },
        { "(nil)", "(nil)" },
        { "\xff" "a", "\xef\xbf\xbd" "a" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(read_all(c.text), c.expected) << c.text;
}

TEST(Reader, ReportsEveryError)
{
    // Where two complaints could apply, the table fixes which one wins: "(." ends early, yet the
    // missing element before the dot is reported, not the unterminated list.
    struct Case {
        std::string_view text, message;
    } const cases[] = {
        { "", "expected a Bel expression" },
        { "  ; only a comment", "expected a Bel expression" },
        { "'", "expected a Bel expression" },
        { "\"abc", "unterminated string" },
        { "\"ab\\", "unterminated string escape" },
        { ")", "unexpected closing parenthesis" },
        { "(a .)", "unexpected closing parenthesis" },
        { "[a)", "unexpected closing parenthesis" },
        { "\\", "expected a character after backslash" },
        { "\\ab", "unknown named character" },
        { "\\SP", "unknown named character" },
        { ".", "unexpected dot" },
        { "(a . .)", "unexpected dot" },
        { "#t", "syntax is outside the bootstrap reader subset" },
        { "]", "syntax is outside the bootstrap reader subset" },
        { "\xc2\xa6", "syntax is outside the bootstrap reader subset" },
        { "(a ]", "syntax is outside the bootstrap reader subset" },
        { "(a", "unterminated list" },
        { "[a b", "unterminated list" },
        { "(. a)", "expected an element before dot" },
        { "( . )", "expected an element before dot" },
        { "(.", "expected an element before dot" },
        { "(a . b c)", "expected closing parenthesis after dotted tail" },
        { "(a . b", "expected closing parenthesis after dotted tail" },
        { "[a . b)", "expected closing parenthesis after dotted tail" },
    };
    for (auto const& c : cases) {
        // Calls read_form without the at_end check of read_all, so empty input and a lone comment
        // reach the reader as errors.
        auto const form = vorl::bootstrap_reader::Reader(c.text).read_form(0);
        ASSERT_TRUE(form.is_error()) << c.text;
        EXPECT_EQ(form.error().message, c.message) << c.text;
    }
}

TEST(Reader, LimitsNestingTo128)
{
    auto const too_deep = "error: expression nesting exceeds the bootstrap reader limit";
    EXPECT_EQ(read_all(nested(128, "")).substr(0, 3), "(((");
    // One list more than the line above, which is the deepest nesting of empty lists accepted.
    EXPECT_EQ(read_all(nested(129, "")), too_deep);
    EXPECT_NE(read_all(nested(127, "x")), too_deep);
    // The symbol takes up a level too: 128 lists and x make 129, while 127 lists and x make 128
    // and pass.
    EXPECT_EQ(read_all(nested(128, "x")), too_deep);
    // Each quote mark counts as a level, as a parenthesis does.
    EXPECT_EQ(read_all(std::string(127, '\'') + "x").substr(0, 7), "(quote ");
    EXPECT_EQ(read_all(std::string(128, '\'') + "x"), too_deep);
    // The limit has to stop the reader early here; a million nested calls could exhaust the stack.
    EXPECT_EQ(read_all(std::string(1000000, '[')), too_deep);

    // Long lists are not nesting.
    std::string wide = "(";
    for (int i = 0; i < 100000; ++i)
        wide += "a ";
    EXPECT_TRUE(vorl::bootstrap_reader::Reader(wide + ")").read_one().ok());
}

TEST(Reader, ReadOneWantsExactlyOneForm)
{
    EXPECT_EQ(show(vorl::bootstrap_reader::Reader("x ; comment\n").read_one().value()), "x");
    // Blanks and comments may follow the form, but a second form is an error.
    EXPECT_EQ(vorl::bootstrap_reader::Reader("x y").read_one().error().message, "expected exactly one Bel expression");
    EXPECT_EQ(vorl::bootstrap_reader::Reader("").read_one().error().message, "expected a Bel expression");
    EXPECT_EQ(vorl::bootstrap_reader::Reader("; c").read_one().error().message, "expected a Bel expression");
}

TEST(Reader, SitesMarkTheFirstPairOfEachFormWithItsLine)
{
    auto const source = MUST(os::source::Source::bundled("base.bel"));
    vorl::bootstrap_reader::Reader reader("\n(a\n b)");
    reader.set_line(5);
    reader.set_source(source);
    auto const list = MUST(reader.read_form(0));
    ASSERT_TRUE(list.as_pair().has_site());
    EXPECT_EQ(list.as_pair().site()->line(), 6u);
    EXPECT_EQ(list.as_pair().site()->source().ptr(), source.ptr());
    EXPECT_FALSE(list.cdr().as_pair().has_site());
    EXPECT_EQ(reader.line(), 7u);

    vorl::bootstrap_reader::Reader unsourced("\n(a\n b)");
    auto const plain = MUST(unsourced.read_form(0));
    ASSERT_TRUE(plain.as_pair().has_site());
    // Without a source the pair still has a site, but the site gives neither line nor source.
    EXPECT_FALSE(plain.as_pair().site()->line().has_value());
    EXPECT_TRUE(plain.as_pair().site()->source().is_null());

    // Nested forms carry their own lines; a square-bracket form's parts none.
    vorl::bootstrap_reader::Reader inner("(x\n (y)\n 'z\n \"s\"\n [f])");
    inner.set_source(source);
    auto const outer = MUST(inner.read_form(0));
    auto const elements = std::vector<Value> { outer.car(), outer.cdr().car(), outer.cdr().cdr().car(),
        outer.cdr().cdr().cdr().car(), outer.cdr().cdr().cdr().cdr().car() };
    EXPECT_EQ(outer.as_pair().site()->line(), 1u);
    EXPECT_EQ(elements[1].as_pair().site()->line(), 2u);
    EXPECT_EQ(elements[2].as_pair().site()->line(), 3u);
    EXPECT_EQ(elements[3].as_pair().site()->line(), 4u);
    auto const& bracket = elements[4];
    EXPECT_EQ(bracket.as_pair().site()->line(), 5u);
    // [f] reads as (fn (_) (f)). The outer pair has the site; the parameter list checked here and
    // the body checked next have none.
    EXPECT_FALSE(bracket.cdr().car().as_pair().has_site());
    EXPECT_FALSE(bracket.cdr().cdr().car().as_pair().has_site());
}

TEST(Reader, CountsEveryLineFeedItConsumes)
{
    vorl::bootstrap_reader::Reader reader("\"a\nb\"\n; c\n\\\n\r x");
    while (true) {
        reader.skip_trivia();
        if (reader.at_end())
            break;
        MUST(reader.read_form(0));
    }
    // Four line feeds are consumed: inside the string, after it, after the comment and as the
    // character following the backslash. The carriage return does not count, so 1 becomes 5.
    EXPECT_EQ(reader.line(), 5u);
}

TEST(Reader, InternsSymbolsPerReader)
{
    vorl::bootstrap_reader::Reader reader("(foo foo)");
    auto const form = MUST(reader.read_form(0));
    // Compares addresses: both occurrences share one name object. A second reader makes its own,
    // and form still holds the first, so its address cannot have been reused.
    EXPECT_EQ(&form.car().as_name(), &form.cdr().car().as_name());
    auto const again = MUST(vorl::bootstrap_reader::Reader("foo").read_form(0));
    EXPECT_NE(&again.as_name(), &form.car().as_name());
}

TEST(Reader, SurvivesArbitraryInput)
{
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937 random(12345);
    std::string_view const alphabet = "()[]'`,\\\";.# \nabnil\xc2\xa6\xff\xe2\x82";
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        auto const length = random() % 24;
        // Picks single bytes, so multi-byte characters are often cut apart and malformed UTF-8
        // reaches the reader.
        for (std::size_t i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        vorl::bootstrap_reader::Reader reader(text);
        for (int forms = 0; forms < 64; ++forms) {
            reader.skip_trivia();
            if (reader.at_end())
                break;
            // Taken after the trivia is skipped, so the check below demands that the form itself
            // used up input; a reader that succeeded without advancing could loop forever.
            auto const before = reader.position();
            if (reader.read_form(0).is_error())
                break;
            ASSERT_GT(reader.position(), before) << text;
        }
        // Also reached after an error, where the position must still lie within the text.
        ASSERT_LE(reader.position(), text.size());
    }
}
