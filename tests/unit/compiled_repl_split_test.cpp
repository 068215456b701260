// The compiled splitting of REPL submissions and reading of REPL sections
// against their Bel definitions, run interpreted in an evaluator built from
// the host kernel and the library (see compiled_fixture.h): tables of cases,
// random submissions and sections, and texts far longer than any native
// stack could recurse over.

#include "compiled_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "library_texts.h"
#include "repl_fixture.h"
#include "value/bel_data.h"

using namespace vorl;

namespace {

// Holds the native splitter and section reader to their interpreted definitions by printed answer,
// by error text and by shared cells. The suite setup loads the library into one evaluator that the
// tests of the first fixture share; expect_same then runs a function both ways and hands back the
// printed answer, so one call can check agreement and an expected text together. Tests that need
// the value itself call native directly. The second fixture leaves that evaluator aside and feeds
// whole submissions to two REPL images, one attached and one interpreted, with a separate fence
// value for each.
class CompiledReplSplitTest : public testing_support::CompiledFixture {
protected:
    static void SetUpTestSuite()
    {
        // The evaluator has to exist before library files can run in it, and fill_literals comes
        // last because the literal vectors are taken from the function bodies those files define.
        make_kernel();
        for (auto const* file : { "boot/host.bel", "base.bel", "boot/core.bel", "boot/document.bel" })
            run_all(test::library_file(file), file);
        // Markdown sources pass through host_blocks before they are run, while the .bel files
        // above go in whole.
        for (auto const* file : { "boot/text.vorl.md", "boot/numbers.vorl.md", "boot/printer.vorl.md", "repl-reader.vorl.md", "repl.vorl.md" })
            run_all(test::host_blocks(test::library_file(file)), file);
        fill_literals();
    }

    static Value text(std::string_view text) { return value::text_value(text); }
    static Value symbol(std::string_view name) { return value::symbol(name); }
    // Asks the library's own definition for the nesting budget instead of fixing a number here, so
    // the helper calls below follow the library if the limit changes.
    static Value budget() { return MUST(evaluator->runtime_call("vorl/repl-host", { symbol("reader-budget") })); }

    // Chunks as "[TEXT]" for a plain run and "[TEXT|WORD|WORD]" for a
    // candidate fence line.
    static std::string chunks(Value const& list)
    {
        std::string shown;
        for (auto const& chunk : MUST(value::proper_list(list))) {
            // A chunk is a two-element list: its text, then its words. A plain run has nil for
            // words, so the inner loop adds nothing and no bar appears.
            shown += "[" + MUST(value::bel_text(chunk.car()));
            for (auto const& word : MUST(value::proper_list(chunk.cdr().car())))
                shown += "|" + MUST(value::bel_text(word));
            shown += "]";
        }
        return shown;
    }

    // The native answer of vorl/repl-lines, which must be the definition's.
    static std::string lines(Value const& source)
    {
        // The comparison also covers failures, so by the time the native answer is computed again
        // for its value, any disagreement has been reported. A failure comes back as text with an
        // "error: " prefix, which lets callers expect errors and chunks through the same string.
        expect_same("vorl/repl-lines", { source });
        auto answer = native("vorl/repl-lines", { source });
        return answer.failed ? "error: " + answer.error : chunks(answer.value);
    }
};

TEST_F(CompiledReplSplitTest, SubmissionsSplitAsTheDefinitionSplitsThem)
{
    struct Case {
        char const* source;
        char const* chunks;
    };
    // The rows fix what counts as a line and as white space. Neighbouring plain lines merge into
    // one chunk, and a line is a candidate when a backquote is the first thing after its leading
    // white space. A lone carriage return does not end a line: "a\r```" stays one plain chunk, yet
    // in "a\n\r```" it is leading white space before a fence. U+2028 and U+2029 do not end lines
    // either, while U+2029 may lead a fence line and U+00A0 separates words.
    Case const cases[] = {
        { "", "" },
        { "abc", "[abc]" },
        { "abc\n", "[abc\n]" },
        { "```vorl\n(+ 1 2)\n```", "[```vorl\n|```vorl][(+ 1 2)\n][```|```]" },
        { "  \t```vorl code\r\nx\n", "[  \t```vorl code\r\n|```vorl|code][x\n]" },
        { "a `b`\n", "[a `b`\n]" },
        { "`b`\n", "[`b`\n|`b`]" },
        { "a\r```", "[a\r```]" },
        { "a\n\r```", "[a\n][\r```|```]" },
        { "```\n```\n", "[```\n|```][```\n|```]" },
        { "x\n   ", "[x\n   ]" },
        { "a\xe2\x80\xa8```\nb\n\xe2\x80\xa9``` x\xc2\xa0y\n", "[a\xe2\x80\xa8```\nb\n][\xe2\x80\xa9``` x\xc2\xa0y\n|```|x|y]" },
        { "\n\n```vorl example\n\n", "[\n\n][```vorl example\n|```vorl|example][\n]" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(lines(text(c.source)), c.chunks);
    }

    // Elements that are not characters belong to words and end leading
    // white space; an improper tail fails even after complete chunks.
    expect_same("vorl/repl-lines", { Value::pair(Value::character(U' '), Value::pair(symbol("s"), text("`x\n`y\n"))) });
    expect_same("vorl/repl-lines", { Value::pair(Value::character(U'`'), Value::pair(symbol("s"), text(" y\n"))) });
    // Reversing twice rebuilds the same characters in order, but the second pass ends on a symbol
    // instead of nil. Both lines are complete before that tail, and the answer is still the error
    // rather than the chunks found so far.
    EXPECT_EQ(lines(MUST(value::reverse_onto(MUST(value::reverse_onto(text("```vorl\nab\n"), Value())), symbol("end")))),
        "error: expected a pair");
    EXPECT_EQ(lines(Value::pair(Value::character(U'`'), symbol("s"))), "error: expected a pair");
    EXPECT_EQ(lines(symbol("x")), "error: expected a pair");

    // The given chunks stand newest first and end the answer reversed.
    EXPECT_EQ(expect_same("vorl/repl-split-lines", { text("ab"), Value::list({ symbol("x"), symbol("y") }) }), "(y x (\"ab\" nil))");
    expect_same("vorl/repl-split-lines", { text("ab"), symbol("x") });
}

TEST_F(CompiledReplSplitTest, SplittingHelpersAnswerAsTheirDefinitions)
{
    Value const t = symbol("t");
    Value const source = text("ab\n`x");
    // The second and third arguments are the place to fall back to: the start of the current line
    // and the run collected before it. The fifth says whether the line has held nothing but white
    // space so far. With t, " `" gives up the space and answers the old run "q" and cursor "z";
    // with nil the backquote is ordinary text and lands on the run, giving "` r". Runs are built
    // newest first, hence the reversed strings.
    EXPECT_EQ(expect_same("vorl/repl-plain-run", { source, source, Value(), Value(), t }), "(\"\nba\" \"`x\")");
    EXPECT_EQ(expect_same("vorl/repl-plain-run", { text(" a\n b"), text("z"), text("q"), text("r"), Value() }), "(\"b \na r\" nil)");
    EXPECT_EQ(expect_same("vorl/repl-plain-run", { text(" `"), text("z"), text("q"), text("r"), t }), "(\"q\" \"z\")");
    EXPECT_EQ(expect_same("vorl/repl-plain-run", { text(" `"), text("z"), text("q"), text("r"), Value() }), "(\"` r\" nil)");
    // The line is collected in reverse onto the third argument, and the newline belongs to it.
    // Starting from "z", the characters a, b, c and the newline give "\ncbaz" with "d" left over;
    // without a newline the line ends where the source does.
    EXPECT_EQ(expect_same("vorl/repl-line", { Value::character(U'\n'), text("rest"), text("ba") }), "(\"\nba\" \"rest\")");
    EXPECT_EQ(expect_same("vorl/repl-line", { Value::character(U'a'), text("bc\nd"), text("z") }), "(\"\ncbaz\" \"d\")");
    EXPECT_EQ(expect_same("vorl/repl-line", { Value::character(U'a'), text("bc"), Value() }), "(\"cba\" nil)");
    // A word stops in front of white space without consuming it, so a leading space yields an
    // empty word and an unmoved cursor. The characters gathered before are newest first: "ba"
    // followed by "cd" comes out as "abcd".
    EXPECT_EQ(expect_same("vorl/repl-text-word", { text(" ab"), Value() }), "(nil \" ab\")");
    EXPECT_EQ(expect_same("vorl/repl-text-word", { text("cd\tx"), text("ba") }), "(\"abcd\" \"\tx\")");
    EXPECT_EQ(expect_same("vorl/repl-words", { text(" a  b\n"), Value() }), "(\"a\" \"b\")");
    EXPECT_EQ(expect_same("vorl/repl-words", { text("\n"), Value() }), "nil");
    // Words found earlier are passed newest first as well, so (b a) plus "c" answers in reading
    // order.
    EXPECT_EQ(expect_same("vorl/repl-words", { text("c"), Value::list({ text("b"), text("a") }) }), "(\"a\" \"b\" \"c\")");

    Value const bad = symbol("x");
    Value const dotted = Value::pair(Value::character(U'a'), bad);
    // Both a value that is no list and a list with a bad tail are tried, as the source and, for
    // the two word functions, as the accumulator too. The definition may fail at once or only on
    // reaching the tail, and the native code must do the same.
    for (Value const& v : { bad, dotted }) {
        expect_same("vorl/repl-plain-run", { v, v, Value(), Value(), t });
        expect_same("vorl/repl-line", { Value::character(U'a'), v, Value() });
        expect_same("vorl/repl-text-word", { v, Value() });
        expect_same("vorl/repl-text-word", { text("a"), v });
        expect_same("vorl/repl-words", { v, Value() });
        expect_same("vorl/repl-words", { text("a"), v });
    }
}

TEST_F(CompiledReplSplitTest, RandomSubmissionsSplitAsTheDefinitionSplitsThem)
{
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(6102);
    // Draws from 0 to n - 1. The argument must be above zero, because n is unsigned and n - 1
    // would wrap around.
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    // Newline is listed three times so that sources break into several lines: with "\r\n", 4 of
    // the 20 pieces end one.
    char const* const pieces[] = { "```", "````", "`", "vorl", "code", "example", "x", "(+ 1 2)", "=>", "é", " ", "  ", "\t", "\r",
        "\n", "\n", "\n", "\r\n", "\xe2\x80\xa8", "\xc2\xa0" };
    for (int i = 0; i < 200; ++i) {
        std::string source;
        // The count may be zero, so the empty submission is among the inputs.
        size_t count = below(30);
        for (size_t n = 0; n < count; ++n)
            source += pieces[below(std::size(pieces))];
        Value submission = text(source);
        // Now and then an element that is not a character, or an improper end.
        if (below(8) == 0)
            submission = Value::pair(symbol("s"), submission);
        // An empty submission turns into the bare symbol here, which covers a source that is no
        // list.
        if (below(10) == 0)
            submission = MUST(value::reverse_onto(MUST(value::reverse_onto(submission, Value())), symbol("end")));
        SCOPED_TRACE(source);
        expect_same("vorl/repl-lines", { submission });
        expect_same("vorl/repl-words", { submission, Value() });
        // Stops at the first input that differs, so the report shows that source alone.
        if (HasFailure())
            return;
    }
}

TEST_F(CompiledReplSplitTest, SectionsReadAsTheDefinitionReadsThem)
{
    struct Case {
        char const* kind;
        char const* source;
        char const* answer;
    };
    // Kinds "code" and "text" answer bare forms; "example" answers entries of source text, form
    // and expectation. An entry's text keeps its leading white space, as in " 2", and what follows
    // the last entry is the cursor. A marker counts only after a form and before a delimiter: "x
    // =>(list 1)" has one, while "x =>y" reads the symbol =>y and a leading "=>" is itself a form.
    // In the last row the list of equal and a character prints as (equal . "a"), since its tail is
    // a one-character string.
    Case const cases[] = {
        { "code", "", "(ok (nil nil))" },
        { "example", "", "(ok (nil nil))" },
        { "example", "  ; note\n", "(ok (nil \"  ; note\n\"))" },
        { "code", "a b", "(ok ((a b) nil))" },
        { "text", "a b", "(ok ((a b) nil))" },
        { "example", "1 2\n", "(ok (((\"1\" 1 nil) (\" 2\" 2 nil)) \"\n\"))" },
        { "example", "(+ 1 2) => 3\n", "(ok (((\"(+ 1 2) => 3\" (+ 1 2) (equal 3))) \"\n\"))" },
        { "example", "(+ 1 2) ~=> 3\n", "(ok (((\"(+ 1 2) ~=> 3\" (+ 1 2) (different 3))) \"\n\"))" },
        { "example", "1\n=> 1", "(ok (((\"1\n=> 1\" 1 (equal 1))) nil))" },
        { "example", "1 ; one\n=> 1", "(ok (((\"1 ; one\n=> 1\" 1 (equal 1))) nil))" },
        { "example", "1 =>\n2", "(ok (((\"1 =>\n2\" 1 (equal 2))) nil))" },
        { "example", "x =>y", "(ok (((\"x\" x nil) (\" =>y\" =>y nil)) nil))" },
        { "example", "x=>1", "(ok (((\"x=>1\" x=>1 nil)) nil))" },
        { "example", "x ~=>> y", "(ok (((\"x\" x nil) (\" ~=>>\" (compose no =>>) nil) (\" y\" y nil)) nil))" },
        { "example", "=> 1", "(ok (((\"=>\" => nil) (\" 1\" 1 nil)) nil))" },
        { "example", "x =>(list 1)", "(ok (((\"x =>(list 1)\" x (equal (list 1)))) nil))" },
        { "example", "x =>", "(incomplete \"expected a Bel expression\")" },
        { "example", "x => ; nothing\n", "(incomplete \"expected a Bel expression\")" },
        { "example", "x => )", "(invalid \"unexpected closing parenthesis\")" },
        { "example", "x => (1", "(incomplete \"unterminated list\")" },
        { "code", "(a", "(incomplete \"unterminated list\")" },
        { "code", "a )", "(invalid \"unexpected closing parenthesis\")" },
        { "example", "a )", "(invalid \"unexpected closing parenthesis\")" },
        { "example", "\"s\" => \\a", "(ok (((\"\\\"s\\\" => \\\\a\" \"s\" (equal . \"a\"))) nil))" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(expect_same("vorl/repl-read", { symbol(c.kind), text(c.source) }), c.answer);
    }

    // The answer's cursor is the section text itself when no entry stands in
    // it, and the diagnostic of a marker without a form is the definition's
    // own string (expect_same checks both by identity).
    Value const trivia = text(" ; x");
    auto answer = native("vorl/repl-read", { symbol("example"), trivia });
    // The answer has the shape (ok (entries cursor)), so this path reaches the cursor. Comparing
    // cell addresses tells the given text from an equal copy.
    EXPECT_TRUE(answer.value.cdr().car().cdr().car().is_pair() && &answer.value.cdr().car().cdr().car().as_pair() == &trivia.as_pair());

    // The helpers on their own, with forms read before.
    Value const forms = Value::list({ symbol("old") });
    // Forms read earlier come out ahead of the new ones, for both kinds.
    EXPECT_EQ(expect_same("vorl/repl-read-forms", { symbol("code"), text("new"), budget(), forms }), "(ok ((old new) nil))");
    EXPECT_EQ(expect_same("vorl/repl-read-forms", { symbol("example"), text(" a"), budget(), forms }), "(ok ((old (\" a\" a nil)) nil))");
    Value const rest = text(" => b c");
    // The rest is the very tail of the cursor, which lets the entry's text be the stretch from the
    // cursor to where reading stopped: "a => b" is taken and " c" remains. Build new cases the
    // same way, with shared cells.
    Value const cursor = Value::pair(Value::character(U'a'), rest);
    EXPECT_EQ(expect_same("vorl/repl-read-example", { cursor, budget(), symbol("a"), rest }), "(ok (\"a => b\" a (equal b)) \" c\")");
    EXPECT_EQ(expect_same("vorl/repl-read-example", { cursor, budget(), symbol("a"), text(" =>") }), "(incomplete \"expected a Bel expression\")");
    Value const plain = Value::pair(Value::character(U'a'), text(" b"));
    EXPECT_EQ(expect_same("vorl/repl-read-example", { plain, budget(), symbol("a"), plain.cdr() }), "(ok (\"a\" a nil) \" b\")");
    // These starts vary what follows the marker, from nothing or white space to a parenthesis or
    // another symbol character, and include beginnings that are cut short or doubled.
    for (char const* start : { "=>", "~=>", "=> x", "=>)", "~=>(", "=>x", "~=>>", "~~=>", "=", "~", "", "=>\xc2\xa0" })
        expect_same("vorl/repl-expectation-marker", { text(start) });
    EXPECT_EQ(expect_same("vorl/repl-expectation-marker", { text("~=> x") }), "(different . \" x\")");
    // An element that is not a character does not end the marker, so "=>" followed by a symbol is
    // no marker. A match answers the relation paired with the text after it, as the line above
    // shows.
    EXPECT_EQ(expect_same("vorl/repl-expectation-marker", { Value::pair(Value::character(U'='), Value::pair(Value::character(U'>'), Value::pair(symbol("s"), Value()))) }), "nil");

    Value const bad = symbol("x");
    // The last value is a proper text that stops halfway through a marker; the other two are no
    // list and a list that turns improper after the tilde.
    for (Value const& v : { bad, Value::pair(Value::character(U'~'), bad), text("=") }) {
        expect_same("vorl/repl-expectation-marker", { v });
        expect_same("vorl/repl-read", { symbol("example"), v });
    }
    expect_same("vorl/repl-read-forms", { symbol("code"), Value(), budget(), bad });
    expect_same("vorl/repl-read-example", { cursor, budget(), symbol("a"), Value::pair(Value::character(U' '), bad) });
}

TEST_F(CompiledReplSplitTest, EveryFormOfASectionGetsTheWholeNestingBudget)
{
    auto nested = [](size_t depth) { return std::string(depth, '(') + "x" + std::string(depth, ')'); };
    std::string forms;
    // Six shallow forms come first, 24 levels in total. If depth spent on one form were charged to
    // the next, the 127 levels that follow would no longer fit. Kind "code" reads the same text
    // with "=>" as a plain symbol.
    for (int n = 0; n < 3; ++n)
        forms += nested(4) + " => " + nested(4) + "\n";
    std::string const deepest = forms + nested(127) + " => " + nested(127) + "\n";
    // The limit lies between these two sources: 127 nested lists are read and 128 are refused.
    std::string const too_deep = forms + nested(128) + "\n";
    for (char const* kind : { "code", "example" }) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(expect_same("vorl/repl-read", { symbol(kind), text(deepest) }).starts_with("(ok "));
        EXPECT_EQ(expect_same("vorl/repl-read", { symbol(kind), text(too_deep) }),
            "(invalid \"expression nesting exceeds the bootstrap reader limit\")");
    }
    // The expected side of an example is held to the same limit as the form before the marker.
    EXPECT_EQ(expect_same("vorl/repl-read", { symbol("example"), text("x => " + nested(128)) }),
        "(invalid \"expression nesting exceeds the bootstrap reader limit\")");
}

TEST_F(CompiledReplSplitTest, RandomSectionsReadAsTheDefinitionReadsThem)
{
    std::mt19937 random(6104);
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    char const* const pieces[] = { "a", "(f x)", "'q", "1", "\"s\"", "\\a", "=>", "=>", "~=>", "=>x", "~=>>", "(", ")", "; c\n", " ",
        " ", "\n", "\r\n", "\t", "(a . b)", "[f _]", "`(a ,b)", "#1=(a . #1#)" };
    // Listing "example" twice gives it half the draws, as it is the kind with markers to read.
    char const* const kinds[] = { "example", "example", "code", "text" };
    for (int i = 0; i < 300; ++i) {
        std::string source;
        size_t count = below(12);
        for (size_t n = 0; n < count; ++n) {
            // The subtraction keeps the last piece, a form that contains itself, out of the draw.
            // A new piece therefore has to be added before it.
            source += pieces[below(std::size(pieces) - 1)];
            // Without the space two pieces run together, so "a" and "=>" may become the single
            // symbol a=>.
            if (below(2) == 0)
                source += " ";
        }
        SCOPED_TRACE(source);
        expect_same("vorl/repl-read", { symbol(kinds[below(std::size(kinds))]), text(source) });
        if (HasFailure())
            return;
    }
}

TEST_F(CompiledReplSplitTest, LongTextsNeedNoNativeStack)
{
    // About a megabyte each: one line, many short lines, many entries.
    std::string line(1 << 20, 'x');
    std::string lines;
    std::string section;
    while (lines.size() < (1 << 20)) {
        // The remainder mixes the two kinds of line. From 0 the fence line adds 16 characters and
        // two plain lines add 4 each, which reaches 24 and starts the cycle again, so one line in
        // three is a fence candidate.
        lines += lines.size() % 3 ? "x y\n" : "```vorl example\n";
        section += "abc => d ; c\n";
    }
    // From here the native entry runs alone, so the checks count characters and entries instead of
    // comparing with the definition. This source is a single candidate line without a newline, and
    // the 3 added to its length are the backquotes.
    auto split = native("vorl/repl-lines", { text("```" + line) });
    ASSERT_FALSE(split.failed) << split.error;
    EXPECT_EQ(MUST(value::bel_text(split.value.car().car())).size(), line.size() + 3);
    split = native("vorl/repl-lines", { text(lines) });
    ASSERT_FALSE(split.failed) << split.error;
    // The chunks together must be as long as the source, which shows that no character was dropped
    // or doubled. Byte counts serve here because the text is plain ASCII.
    size_t length = 0;
    for (auto const& chunk : MUST(value::proper_list(split.value)))
        length += MUST(value::bel_text(chunk.car())).size();
    EXPECT_EQ(length, lines.size());
    auto read = native("vorl/repl-read", { symbol("example"), text(section) });
    ASSERT_FALSE(read.failed) << read.error;
    // A section line has 13 characters and holds one entry, so the division gives the number of
    // entries.
    EXPECT_EQ(MUST(value::proper_list(read.value.cdr().car().car())).size(), section.size() / 13);
}


// Whole submissions on the REPL image, with the REPL rows attached and with
// VORL_AOT_DISABLE set when the evaluator was made: equal answers, fence
// carried over from one submission to the next.
class CompiledReplSplitSubmit : public ::testing::Test {
protected:
    repl::Prepared native = testing_support::repl_start();
    // The two images share no evaluator, so a submission's effects on one side cannot reach the
    // other.
    repl::Prepared reference = testing_support::interpreted_repl_start();
};

TEST_F(CompiledReplSplitSubmit, RandomSubmissionsAnswerAsWithoutTheCompiledLibrary)
{
    // Without an attached entry both sides would run interpreted, and equal answers would say
    // nothing about the compiled code.
    Value const* lines_closure = native.evaluator->globals().find("vorl/repl-lines");
    ASSERT_TRUE(lines_closure && lines_closure->is_closure() && lines_closure->as_closure().native_entry);
    auto nested = [](size_t depth) { return std::string(depth, '(') + "x" + std::string(depth, ')'); };
    // The quote takes one level itself, so 126 lists behind it reach the limit of 127 and 127
    // lists exceed it.
    std::string const deepest = "'" + nested(126);
    std::string const too_deep = "'" + nested(127);
    std::string const openings[] = { "```vorl example", "```vorl code", "````vorl example", "  ```vorl example pending", "```text" };
    std::string const closings[] = { "```", "````", "  ```  " };
    // The pieces cover met and unmet expectations, forms that fail or stay unfinished, stray
    // markers and parentheses, and fence lines that may close or open a block in mid-submission.
    std::string const pieces[] = { "", " \t", "'a => a", "'a ~=> b", "'a\n=> a", "'a ; note\n~=> b", "(car '(a b)) => a",
        "(car '(a b)) => b", "(cdr '(a))", "'x =>", "'(a", ")", "=> 'a", "'a =>'a", "; only a comment", "```", "```vorl code",
        deepest, too_deep, deepest + " => " + deepest };
    char const* const ends[] = { "\n", "\r\n", "\r", "\n\n" };
    std::mt19937 random(61024);
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    // The state left by one submission is the input of the next, so each evaluator keeps its own
    // fence value.
    Value native_fence;
    Value reference_fence;
    for (int i = 0; i < 30; ++i) {
        // Half the submissions start outside any fence and open one.
        std::string text;
        if (below(2) == 0) {
            // Both fences are cleared together, since the sides can be compared only from the same
            // starting state.
            native_fence = reference_fence = Value();
            text += openings[below(std::size(openings))] + ends[below(std::size(ends))];
        }
        size_t count = below(5);
        for (size_t n = 0; n < count; ++n)
            text += pieces[below(std::size(pieces))] + ends[below(std::size(ends))];
        // Two times in three no closing line is added, which often leaves a block open for the
        // next submission to continue.
        if (below(3) == 0)
            text += closings[below(std::size(closings))] + ends[below(std::size(ends))];
        SCOPED_TRACE(text);
        EXPECT_EQ(testing_support::submit_text(*native.evaluator, native_fence, text),
            testing_support::submit_text(*reference.evaluator, reference_fence, text));
        if (HasFailure())
            return;
    }
}

} // namespace
