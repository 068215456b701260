// The compiled REPL library against its Bel definitions. The fixture builds an
// evaluator from the host kernel and the library's definitions and attaches
// nothing, so runtime_call runs every definition interpreted; the native side
// is the entry of the definition's row in the compiled-function table, with
// the literal vector taken from the live bodies as attachment takes it. Each
// answer must equal the definition's: the same error text, or a structurally
// equal value that prints alike and shares exactly the argument and literal
// cells that the definition's answer shares.

#include "compiled_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiled/attach.h"
#include "compiled/table.h"
#include "evaluator/closure.h"
#include "evaluator/evaluator.h"
#include "library_texts.h"
#include "repl_fixture.h"
#include "bootstrap_reader/reader.h"
#include "value/bel_data.h"
#include "value/pair.h"
#include "value/primitive.h"
#include "value/syntax.h"

using namespace vorl;

namespace {

// Checks the native fence and section-scan functions against their interpreted definitions, first
// through tables with exact answers and then through seeded random input. The tests of this
// fixture share one evaluator, built in the suite setup; they split lines into words on the host
// side, so a fence test does not depend on the compiled splitter. Fence answers made by the
// interpreted definition in turn supply the states for the scan test. The second fixture runs
// whole submissions on an attached and an interpreted REPL image and compares the texts they
// answer.
class CompiledReplTest : public testing_support::CompiledFixture {
protected:
    static void SetUpTestSuite()
    {
        // The kernel comes first because the files run in it, and the literals last because they
        // are read from the bodies the files define.
        make_kernel();
        for (auto const* file : { "boot/host.bel", "base.bel", "boot/core.bel", "boot/document.bel" })
            run_all(test::library_file(file), file);
        for (auto const* file : { "boot/text.vorl.md", "boot/numbers.vorl.md", "boot/printer.vorl.md", "repl-reader.vorl.md", "repl.vorl.md" })
            run_all(test::host_blocks(test::library_file(file)), file);
        fill_literals();
    }

    static Value words(std::string_view line) { return value::list(value::text_words(line)); }
    static Value text(std::string_view text) { return value::text_value(text); }
};

TEST_F(CompiledReplTest, FenceLinesAnswerAsTheirDefinition)
{
    // Line, its opening answer, and its closing answer for a fence of 3 ticks.
    struct Case {
        char const* line;
        char const* opening;
        char const* closing;
    };
    // An opening answer lists the ticks, the kind, the name and, for code, the bootstrap flag;
    // runtime and example have no fourth element. A name is t paired with its text, so "name="
    // gives (t), which differs from the nil of no name, and the first name wins: "name=one id=two"
    // keeps "one". The word "pending", a language other than vorl or a missing kind leaves just
    // the ticks, and fewer than three ticks open nothing. Closing needs the ticks to be the line's
    // sole word.
    Case const cases[] = {
        { "```vorl code", "(\"```\" code nil nil)", "nil" },
        { "  ```  vorl\tcode  ", "(\"```\" code nil nil)", "nil" },
        { "```vorl code runtime", "(\"```\" runtime nil)", "nil" },
        { "```vorl code bootstrap", "(\"```\" code nil t)", "nil" },
        { "```vorl code bootstrap runtime", "(\"```\" runtime nil)", "nil" },
        { "```vorl example", "(\"```\" example nil)", "nil" },
        { "```vorl code example", "(\"```\" example nil)", "nil" },
        { "```vorl example code runtime", "(\"```\" example nil)", "nil" },
        { "```vorl type=code name=code-block bind=sample-number pending", "(\"```\")", "nil" },
        { "```vorl pending code", "(\"```\")", "nil" },
        { "```vorl code pendingx Pending", "(\"```\" code nil nil)", "nil" },
        { "````VORL code=abc example", "(\"````\" example (t . \"abc\"))", "nil" },
        { "```vOrL name=one id=two code", "(\"```\" code (t . \"one\") nil)", "nil" },
        { "```vorl name= id=two code", "(\"```\" code (t) nil)", "nil" },
        { "```vorl example=", "(\"```\" example (t))", "nil" },
        { "```vorl Code type=example", "(\"```\" example nil)", "nil" },
        { "```vorl runtime bootstrap name=x", "(\"```\")", "nil" },
        { "```vorl", "(\"```\")", "nil" },
        { "```vorlx code", "(\"```\")", "nil" },
        { "```vor code", "(\"```\")", "nil" },
        { "```text code", "(\"```\")", "nil" },
        { "```", "(\"```\")", "t" },
        { "`````", "(\"`````\")", "t" },
        { "```x", "(\"```\")", "nil" },
        { "``` x", "(\"```\")", "nil" },
        { "``vorl code", "nil", "nil" },
        { "`` vorl code", "nil", "nil" },
        { "", "nil", "nil" },
    };
    Value const ticks = text("```");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        // A nil second argument means no fence is open, so the line is judged as an opening; with
        // the ticks of an open fence it is judged as a closing.
        EXPECT_EQ(expect_same("vorl/fence-line", { words(c.line), Value() }), c.opening);
        EXPECT_EQ(expect_same("vorl/fence-line", { words(c.line), ticks }), c.closing);
    }
    // A fence of four closes on six, not on three.
    EXPECT_EQ(expect_same("vorl/fence-line", { words("``````"), text("````") }), "t");
    // A closing fence needs at least as many ticks as the opening, so the match is by length and
    // not by equality.
    EXPECT_EQ(expect_same("vorl/fence-line", { words("```"), text("````") }), "nil");
}

TEST_F(CompiledReplTest, FenceHelpersAnswerAsTheirDefinitions)
{
    // These calls fix the empty cases: nil equals nil as a word, is a prefix of anything and
    // counts as ticks alone. A matching prefix answers t paired with the remainder, so a full
    // match can be told from none.
    EXPECT_EQ(expect_same("vorl/fence-word-is", { Value(), Value() }), "t");
    EXPECT_EQ(expect_same("vorl/fence-prefix", { Value(), text("abc") }), "(t . \"abc\")");
    EXPECT_EQ(expect_same("vorl/fence-prefix", { text("ab"), text("abc") }), "(t . \"c\")");
    EXPECT_EQ(expect_same("vorl/fence-prefix", { text("abc"), text("ab") }), "nil");
    EXPECT_EQ(expect_same("vorl/fence-only-ticks", { Value() }), "t");
    EXPECT_EQ(expect_same("vorl/fence-only-ticks", { text("``x") }), "nil");
    EXPECT_EQ(expect_same("vorl/fence-language-p", { text("VoRl") }), "t");
    EXPECT_EQ(expect_same("vorl/fence-language-p", { text("vorl ") }), "nil");
    // The third argument holds ticks counted earlier, so two of them and the three in the word
    // make five.
    EXPECT_EQ(expect_same("vorl/fence-opening", { text("```vorl"), words("code"), text("``") }), "(\"`````\" code nil nil)");
    // The kind, name and bootstrap flag are passed in and updated word by word. "runtime" replaces
    // the kind and drops the flag from the answer, while an unknown word leaves what was passed in
    // as it stood.
    EXPECT_EQ(expect_same("vorl/fence-directives", { words("runtime"), value::symbol("code"), text("n"), value::symbol("b"), Value() }),
        "(runtime \"n\")");
    EXPECT_EQ(expect_same("vorl/fence-directives", { words("x"), value::symbol("code"), Value(), value::symbol("b"), Value() }),
        "(code nil b)");

    // Values that are not lists fail where the definitions fail.
    Value const symbol = value::symbol("x");
    // Its first element is a good backquote and its tail is not a list, so a function can begin
    // its work before it fails. The bare symbol fails from the start.
    Value const dotted = Value::pair(Value::character(U'`'), symbol);
    for (Value const& bad : { symbol, dotted }) {
        expect_same("vorl/fence-prefix", { bad, text("`x") });
        expect_same("vorl/fence-prefix", { text("``"), bad });
        expect_same("vorl/fence-only-ticks", { bad });
        expect_same("vorl/fence-language-p", { bad });
        expect_same("vorl/fence-word-is", { bad, text("code") });
        expect_same("vorl/fence-opening", { bad, Value(), Value() });
        expect_same("vorl/fence-opening", { text("```"), bad, Value() });
        expect_same("vorl/fence-opening", { text("`"), Value(), bad });
        expect_same("vorl/fence-directives", { bad, Value(), Value(), Value(), Value() });
        // Here the list of words is proper and one word in it is bad, unlike the line before,
        // where the list itself is.
        expect_same("vorl/fence-directives", { Value::pair(bad, Value()), Value(), Value(), Value(), Value() });
        expect_same("vorl/fence-line", { bad, Value() });
        expect_same("vorl/fence-line", { bad, text("```") });
        expect_same("vorl/fence-line", { words("```"), bad });
    }
}

TEST_F(CompiledReplTest, RandomFenceLinesAnswerAsTheirDefinition)
{
    std::mt19937 random(21);
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    char const* const pieces[] = { "vorl", "VORL", "Vorl", "vorlx", "code", "Code", "example", "pending", "runtime", "bootstrap",
        "name=", "name=a", "id=", "id=b", "code=", "code=c", "example=", "example=d", "type=code", "type=example", "x", "=",
        "`", "~", "é" };
    // There is no newline here, since the definition is given the words of a single line.
    char const* const spaces[] = { " ", "  ", "\t", "\r", " \r" };
    // Nil asks for openings; the others have three to five ticks, so the drawn lines can be
    // shorter than, equal to or longer than the open fence.
    Value const openings[] = { Value(), text("```"), text("````"), text("`````") };
    for (int i = 0; i < 10000; ++i) {
        std::string line;
        if (below(3) == 0)
            line += spaces[below(std::size(spaces))];
        // Zero to six characters lie on both sides of the three that an opening needs. One line in
        // eight uses tildes instead.
        size_t ticks = below(7);
        line.append(ticks, below(8) == 0 ? '~' : '`');
        size_t count = below(6);
        for (size_t n = 0; n < count; ++n) {
            // The first piece touches the ticks half the time, so both "```vorl" and "``` vorl"
            // turn up. Later pieces are set apart by white space.
            if (n > 0 || below(2) == 0)
                line += spaces[below(std::size(spaces))];
            line += pieces[below(std::size(pieces))];
            // Gluing a second piece on makes words such as "name=code" or "vorlx" with a further
            // ending, which nearly match a directive.
            if (below(6) == 0)
                line += pieces[below(std::size(pieces))];
        }
        if (below(4) == 0)
            line += spaces[below(std::size(spaces))];
        SCOPED_TRACE(line);
        expect_same("vorl/fence-line", { words(line), openings[below(std::size(openings))] });
        if (HasFailure())
            return;
    }
}



TEST_F(CompiledReplTest, SectionScanAnswersAsItsDefinitions)
{
    EXPECT_EQ(expect_same("vorl/repl-fence-kind", { Value() }), "text");
    EXPECT_EQ(expect_same("vorl/repl-section", { value::symbol("text"), Value() }), "(text nil)");
    // The parts are joined in order and an empty part adds nothing.
    EXPECT_EQ(expect_same("vorl/repl-flatten", { value::list({ text("ab"), Value(), text("c") }) }), "\"abc\"");
    expect_same("vorl/repl-flatten", { value::list({ text("ab"), value::symbol("x") }) });
    expect_same("vorl/repl-scan", { value::symbol("x"), Value() });
    expect_same("vorl/repl-scan", { Value(), value::symbol("x") });

    std::mt19937 random(6103);
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    char const* const lines[] = { "```vorl code\n", "```vorl example\n", "````vorl example\n", "```vorl code runtime\n", "```text\n",
        "```\n", "````\n", "``` x\n", "``vorl code\n", "(+ 1 2)\n", "prose", "" };
    // The open fences come from the interpreted vorl/fence-line, so the scan gets values of the
    // same shape as real ones. They cover no fence, code, example, runtime and a block of another
    // language.
    Value const fences[] = { Value(), MUST(evaluator->runtime_call("vorl/fence-line", { words("```vorl code"), Value() })),
        MUST(evaluator->runtime_call("vorl/fence-line", { words("````vorl example"), Value() })),
        MUST(evaluator->runtime_call("vorl/fence-line", { words("```vorl code runtime"), Value() })),
        MUST(evaluator->runtime_call("vorl/fence-line", { words("```text"), Value() })) };
    // Builds a chunk in the form that vorl/repl-lines answers: the text and its words, with nil
    // for a line that does not begin with a backquote.
    auto chunk = [&] {
        std::string line = lines[below(std::size(lines))];
        Value candidate = line.starts_with("`") ? words(line) : Value();
        return value::list({ text(line), candidate });
    };
    auto fragments = [&] {
        // Up to three fragments, including none, so a section can be empty when its fence changes.
        std::vector<Value> parts(below(4));
        for (auto& part : parts)
            part = text(lines[below(std::size(lines))]);
        return value::list(std::move(parts));
    };
    for (int i = 0; i < 500; ++i) {
        Value fence = fences[below(std::size(fences))];
        // One finished section is already there, which shows whether the scan keeps earlier
        // results, shared cells included.
        Value sections = value::list({ value::list({ value::symbol("text"), text("old") }) });
        // The scan's state is a list of the open fence, the fragments gathered under it and the
        // finished sections; the chunk is the next input.
        expect_same("vorl/repl-scan", { value::list({ fence, fragments(), sections }), chunk() });
        expect_same("vorl/repl-fence-kind", { fence });
        expect_same("vorl/repl-section", { value::symbol(below(2) ? "code" : "text"), fragments() });
        if (HasFailure())
            return;
    }
}

// The whole submission path on the REPL image, with the REPL rows attached and
// with VORL_AOT_DISABLE set when the evaluator was made: equal answers.
class CompiledReplSubmit : public ::testing::Test {
protected:
    static bool attached(evaluator::Evaluator& evaluator, std::string_view name)
    {
        Value const* closure = evaluator.globals().find(name);
        // The global must exist and be a closure before its native entry is looked at, so a
        // missing definition answers false.
        return closure && closure->is_closure() && closure->as_closure().native_entry;
    }

    repl::Prepared native = testing_support::repl_start();
    repl::Prepared reference = testing_support::interpreted_repl_start();
};

TEST_F(CompiledReplSubmit, RandomSubmissionsAnswerAsWithoutTheCompiledLibrary)
{
    ASSERT_TRUE(attached(*native.evaluator, "vorl/fence-line"));
    // Both assertions are needed: with the entry on both sides or on neither, the images would run
    // the same code and agree trivially.
    ASSERT_FALSE(attached(*reference.evaluator, "vorl/fence-line"));
    std::mt19937 random(2121);
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    char const* const lines[] = { "```vorl code", "``` vorl example", "````vorl code", "```vorl code runtime", "```text",
        "```vorl example pending", "```vorl example code", "```", "````", "  ```  ", "```x", "prose", "", " ", "(+ 1 2)", "(+ 1 2) => 3",
        "(+ 1 2) => 4", "'a => a", "(car 'a) ~=> x", "(car 'a) => 1", "(list 1", ")",
        "\\a", "\"str\"" };
    // A carriage return alone does not end a line for the splitter, so joining two entries with it
    // makes one longer line.
    char const* const ends[] = { "\n", "\r\n", "\r" };
    // These are not reset between rounds, so a block left open by one submission decides how the
    // next is read. Each evaluator keeps its own value.
    Value native_fence;
    Value reference_fence;
    for (int i = 0; i < 24; ++i) {
        std::string text;
        size_t count = 1 + below(6);
        for (size_t n = 0; n < count; ++n) {
            // Line ends stand between lines and not after the last, so a submission usually stops
            // without one.
            if (n > 0)
                text += ends[below(std::size(ends))];
            text += lines[below(std::size(lines))];
        }
        SCOPED_TRACE(text);
        EXPECT_EQ(testing_support::submit_text(*native.evaluator, native_fence, text),
            testing_support::submit_text(*reference.evaluator, reference_fence, text));
        if (HasFailure())
            return;
    }
}

} // namespace
