// The compiled validation, section running and example recording of REPL
// submissions against their Bel definitions. The fixture's evaluator is the
// REPL image decoded with VORL_AOT_DISABLE set, so nothing is attached and
// runtime_call runs every definition interpreted; the native side is the
// entry of the definition's row, with the literal vector taken from the live
// bodies as attachment takes it. Running sections evaluates user code, so the
// forms used here give the same answer when run twice.
#include "compiled_fixture.h"
#include "repl_fixture.h"

#include "compiled/attach.h"
#include "repl/repl_host.h"
#include "value/bel_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace vorl;

namespace {

// Runs [make] with VORL_AOT_DISABLE set, restoring the environment after.
template<typename Make>
auto without_compiled_library(Make make)
{
    char const* previous = std::getenv("VORL_AOT_DISABLE");
    // The text is copied because setenv may invalidate the pointer that getenv returned. After
    // this, previous only tells whether the variable was set at all.
    std::string saved = previous ? previous : "";
    setenv("VORL_AOT_DISABLE", "1", 1);
    auto made = make();
    // A variable that was unset is removed again, not left empty, because the tests below skip
    // themselves whenever it is present, whatever its value.
    if (previous)
        setenv("VORL_AOT_DISABLE", saved.c_str(), 1);
    else
        unsetenv("VORL_AOT_DISABLE");
    return made;
}

class CompiledReplRunTest : public testing_support::CompiledFixture {
protected:
    static void SetUpTestSuite()
    {
        // The start result is a temporary, and release() takes the evaluator out of it so that it
        // outlives this statement. The environment is back as it was by then; what counts is its
        // state while the image starts.
        evaluator = without_compiled_library([] { return testing_support::repl_start(); }).evaluator.release();
        fill_literals();
    }

    static Value read(std::string_view text)
    {
        bootstrap_reader::Reader reader(text);
        return MUST(reader.read_one());
    }

    static Value text(std::string_view text) { return value::text_value(text); }
    static Value symbol(std::string_view name) { return value::symbol(name); }

    // [sections] ((KIND TEXT)...) validated by the definition, in order.
    static Value validated(std::vector<std::pair<char const*, char const*>> const& sections)
    {
        std::vector<Value> list;
        for (auto const& [kind, body] : sections)
            list.push_back(value::list({ symbol(kind), text(body) }));
        // Validation starts from (ok nil) and answers (ok SECTIONS) with the newest section first,
        // hence the reversal before the sections are handed back in their given order.
        auto state = MUST(evaluator->runtime_call("vorl/repl-validate-sections", { value::list({ symbol("ok"), Value() }), value::list(std::move(list)) }));
        EXPECT_TRUE(state.car().is_symbol("ok")) << print(state);
        return MUST(value::reverse_onto(state.cdr().car(), Value()));
    }

    // As expect_same, with [prepare] run before each side: for definitions
    // that take the values queued by loads.
    static std::string expect_same_after(std::function<void()> const& prepare, std::string_view name, std::vector<Value> const& arguments)
    {
        // The first run may take values off the queue, so the queue is filled again before the
        // second. Without that, the native side would start from whatever the definition left.
        prepare();
        Answer want = interpreted(name, arguments);
        size_t left = evaluator->context().loaded_outputs.size();
        prepare();
        Answer got = native(name, arguments);
        std::string shown = std::string(name) + " " + print(value::list(arguments));
        // Both sides must leave the queue at the same length, even when they fail.
        EXPECT_EQ(evaluator->context().loaded_outputs.size(), left) << shown;
        if (want.failed || got.failed) {
            EXPECT_EQ(got.failed, want.failed) << shown << ": " << want.error << got.error;
            EXPECT_EQ(got.error, want.error) << shown;
            // The definition's answer is returned as text, with failures marked by a prefix, so
            // that a caller can go on to compare it with an expected string.
            return "error: " + want.error;
        }
        EXPECT_TRUE(value::structurally_equal(got.value, want.value)) << shown << ": " << print(got.value) << " instead of " << print(want.value);
        std::vector<Value> roots = arguments;
        // Answers can contain cells from literals in the definitions, so these count as roots
        // beside the arguments. A copy of such a cell would then show up as a difference in
        // sharing.
        roots.insert(roots.end(), evaluator->literals().begin(), evaluator->literals().end());
        EXPECT_TRUE(same_sharing(got.value, want.value, cells_of(roots))) << shown;
        return print(want.value);
    }
};

TEST_F(CompiledReplRunTest, ConstantResultsAndTheEvaluateFormShortcut)
{
    EXPECT_EQ(expect_same("vorl/constant-result", { symbol("example"), read("(quote a)"), Value() }), "(generated a)");
    EXPECT_EQ(expect_same("vorl/constant-result", { symbol("example"), read("(quote a)"), read("(equal a)") }), "(checked a)");
    // The constant a does not satisfy "different from a", so there is no constant result. The
    // mismatch is left to ordinary evaluation to report.
    EXPECT_EQ(expect_same("vorl/constant-result", { symbol("example"), read("(quote a)"), read("(different a)") }), "nil");
    EXPECT_EQ(expect_same("vorl/constant-result", { symbol("example"), read("(quote (a b))"), Value() }), "(generated (a b))");
    EXPECT_EQ(expect_same("vorl/constant-result", { symbol("code"), read("(quote a)"), Value() }), "nil");

    // Every combination of kind, form and expectation, malformed ones included.
    char const* const kinds[] = { "example", "code", "text" };
    char const* const forms[] = { "(quote a)", "(quote \\a)", "(quote \"s\")", "(quote (a b))", "(quote a b)", "(quote)", "quote",
        "(quote . a)", "(quotex a)", "(car (quote a))", "a", "nil", "(quote nil)" };
    char const* const expectations[] = { "nil", "(equal a)", "(different a)", "(equal b)", "(different b)", "(equal \\a)", "(equal \"s\")",
        "(equal (a b))", "(equal)", "(equal nil)", "(other a)", "x", "(equal . a)" };
    // The entry is fetched from its row because, where there is no constant, only the kind of its
    // outcome matters. Comparing answers there would mean evaluating forms that are malformed or
    // unbound.
    auto const& evaluate_form = row("vorl/evaluate-form").entry;
    // Three kinds, thirteen forms and thirteen expectations make 507 combinations.
    for (auto const* kind : kinds) {
        for (auto const* form_text : forms) {
            for (auto const* expectation_text : expectations) {
                SCOPED_TRACE(std::string(kind) + " " + form_text + " " + expectation_text);
                std::vector<Value> arguments { symbol(kind), read(form_text), read(expectation_text) };
                // A result comes wrapped, as in (generated a), so the bare text nil can only mean
                // that there was none.
                std::string constant = expect_same("vorl/constant-result", arguments);
                // The entry of vorl/evaluate-form gives the constant result and
                // declines where there is none, so that the definition evaluates.
                if (constant == "nil" || constant.starts_with("error: "))
                    EXPECT_NE(evaluate_form(*evaluator, arguments).kind, NativeOutcome::Kind::Continue);
                else
                    EXPECT_EQ(expect_same("vorl/evaluate-form", arguments), constant);
            }
        }
    }
}

TEST_F(CompiledReplRunTest, ValidationAnswersAsItsDefinition)
{
    auto section = [](char const* kind, char const* body) { return value::list({ symbol(kind), text(body) }); };
    Value const ok = value::list({ symbol("ok"), Value() });
    EXPECT_EQ(expect_same("vorl/repl-validate-sections", { ok, Value() }), "(ok nil)");
    Value const prose = section("text", "x");
    Value const sections = value::list({ prose });
    EXPECT_EQ(expect_same("vorl/repl-validate-sections", { ok, sections }), "(ok ((text \"x\")))");
    // Once a section fails, the answer holds the status and its message in place of the sections,
    // so the valid first section does not appear.
    EXPECT_EQ(expect_same("vorl/repl-validate-sections", { ok, value::list({ section("code", "(def f () 1)"), section("code", "(f") }) }),
        "(incomplete \"unterminated list\")");
    // The first failure wins: the stray parenthesis makes the state invalid, and the unterminated
    // list after it does not turn that into incomplete.
    EXPECT_EQ(expect_same("vorl/repl-validate-sections", { ok, value::list({ section("code", ")"), section("code", "(f") }) }),
        "(invalid \"unexpected closing parenthesis\")");
    EXPECT_EQ(expect_same("vorl/repl-validate-sections", { ok, value::list({ section("example", "1 => ") }) }),
        "(incomplete \"expected a Bel expression\")");

    // Values that are not lists fail where the definitions fail.
    Value const x = symbol("x");
    // The states are an atom, a dotted pair, a good state and one that has already failed. The
    // items below are varied in the same way, so that each pairing shows which of the two is
    // examined first.
    for (Value const& state : { x, Value::pair(symbol("ok"), x), ok, value::list({ symbol("incomplete"), text("d") }) }) {
        for (Value const& item : { x, Value::pair(symbol("code"), x), section("code", "a"), prose }) {
            expect_same("vorl/repl-validate", { state, item });
            expect_same("vorl/repl-validate-sections", { state, value::list({ item }) });
            // The proper section comes first, so the improper tail is reached only after one step
            // of the walk.
            expect_same("vorl/repl-validate-sections", { state, Value::pair(prose, x) });
        }
    }

    std::mt19937 random(6105);
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    char const* const kinds[] = { "text", "code", "example", "runtime" };
    char const* const bodies[] = { "", "a", "(def f () 1)", "(f", "a b c", "1 => 1", "x =>", "x ~=> y z", ")", "; note\n", "\"open",
        "(a . b)", "(a . )", "'x => x\n'y", "\n(g\n a)\n" };
    for (int i = 0; i < 300; ++i) {
        // A list has zero to four sections, so the empty submission is drawn too.
        std::vector<Value> list(below(5));
        for (auto& item : list)
            item = section(kinds[below(std::size(kinds))], bodies[below(std::size(bodies))]);
        Value all = value::list(std::move(list));
        expect_same("vorl/repl-validate-sections", { ok, all });
        if (all.is_pair())
            expect_same("vorl/repl-validate", { ok, all.car() });
        // Stops at the first difference, which keeps the report to one input instead of up to 300.
        if (HasFailure())
            return;
    }
}

TEST_F(CompiledReplRunTest, ExampleResultsAnswerAsTheirDefinition)
{
    // Every combination; the saved result of a generated detail with a fence
    // line after its first line is escaped by the interpreted helper.
    Value const transcripts[] = { Value(), value::list({ text("old") }) };
    // Output is a list of lines, and each line is a list of text pieces, so this stands for one
    // line made of the single piece x.
    Value const outputs[] = { Value(), value::list({ value::list({ text("x") }) }) };
    Value const sources[] = { Value(), text("1"), text("\n2"), text("x y"), symbol("s") };
    Value const separators[] = { Value(), symbol("t") };
    Value const statuses[] = { symbol("generated"), symbol("checked"), symbol("mismatch"), symbol("error"), symbol("other") };
    Value const details[] = { text("3"), text("(a\n  ```b\n c)") };
    // Two transcripts, two outputs, five sources, two separators, five statuses and two details
    // give 400 calls.
    for (auto const& transcript : transcripts)
        for (auto const& output : outputs)
            for (auto const& source : sources)
                for (auto const& separator : separators)
                    for (auto const& status : statuses)
                        for (auto const& detail : details)
                            expect_same("vorl/repl-example-result", { transcript, output, source, separator, status, detail });

    // The texts shown and saved are the definition's own string objects.
    auto const& literals = evaluator->literals();
    auto generated = native("vorl/repl-example-result", { Value(), Value(), text("1"), Value(), symbol("generated"), text("1") }).value;
    // The answer's second element is the output. Its first line is the newest, and that line's
    // first piece is the prompt. Identity is checked because an equal copy would pass the
    // structural comparison above.
    EXPECT_TRUE(value::identical(generated.cdr().car().car().car(), literals[compiled::lit::repl_result_arrow]));
    auto checked = native("vorl/repl-example-result", { Value(), Value(), text("1"), Value(), symbol("checked"), text("1") }).value;
    EXPECT_TRUE(value::identical(checked.cdr().car().car().car(), literals[compiled::lit::repl_check_mark]));
    auto mismatch = native("vorl/repl-example-result", { Value(), Value(), text("1"), Value(), symbol("mismatch"), text("1") }).value;
    EXPECT_TRUE(value::identical(mismatch.cdr().car().car().car(), literals[compiled::lit::repl_mismatch_prompt]));
    auto error = native("vorl/repl-example-result", { Value(), Value(), text("1"), Value(), symbol("error"), text("1") }).value;
    EXPECT_TRUE(value::identical(error.cdr().car().car().car(), literals[compiled::lit::repl_error_prompt]));
}

TEST_F(CompiledReplRunTest, FinishingAnExampleShowsLoadedValuesFirst)
{
    std::vector<Value> queued;
    // The lambda captures queued by reference, so each refill uses the value it has at that
    // moment. Changing queued is enough to change what both sides find.
    auto queue = [&] { evaluator->context().loaded_outputs = queued; };
    Value const x = symbol("x");
    // A state holds the transcript, the output and the separator, in the order in which
    // vorl/repl-example-result takes them. The last two are malformed on purpose.
    Value const states[] = { value::list({ Value(), Value(), Value() }), value::list({ value::list({ text("a") }), value::list({ value::list({ text("b") }) }), symbol("t") }),
        x, Value::pair(Value(), x) };
    Value const outcomes[] = { value::list({ symbol("generated"), read("(a \"b\" \\c)") }), value::list({ symbol("checked"), x }),
        value::list({ symbol("mismatch"), text("Expected b\nActual   a") }), value::list({ symbol("error"), text("boom") }),
        value::list({ symbol("generated"), read("(aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffffffffff gggggggggg hhhhhhhhhh)") }),
        x, Value::pair(symbol("generated"), x) };
    std::vector<Value> const queues[] = { {}, { x, read("(a (b c))") } };
    for (auto const& values : queues) {
        queued = values;
        for (auto const& state : states)
            for (auto const& outcome : outcomes)
                for (auto const& source : { text("1"), text("\n1") })
                    expect_same_after(queue, "vorl/repl-finish-example", { state, source, outcome });
        // Here the loaded values are passed as an argument. The queue is filled all the same, and
        // its length afterwards is compared as before.
        for (auto const& output : { Value(), value::list({ value::list({ text("o") }) }), x })
            expect_same_after(queue, "vorl/repl-render-loaded", { value::list(values), output });
    }
    // Leaves the queue empty for the last call, so that the improper list in the argument is the
    // only loaded value in play.
    queued.clear();
    expect_same_after(queue, "vorl/repl-render-loaded", { Value::pair(x, x), Value() });
}

TEST_F(CompiledReplRunTest, RunningSectionsAnswersAsTheDefinitions)
{
    // Sections whose forms fail part-way, define globals (again, to the same
    // value), bind a host global (so that the outcome is recorded by name), or
    // have no entries.
    Value const ran = validated({ { "text", "prose\n" }, { "code", "'a (car 'a) 'b" }, { "code", "(def replrun-f () 'two)\n(replrun-f) \"s\"" },
        { "example", "'a => a\n(list 'a)\n'b ~=> b 'c (car 'a)" }, { "example", "(car 'a) => x\n(list 'a 'b) => (a b) (list 'a) ~=> (a)" },
        { "example", "(vorl-bind 'replrun-bound 'v)\n'c" }, { "example", "  ; only a note\n" }, { "example", "'x" }, { "text", "" } });
    Value const states[] = { value::list({ Value(), Value(), symbol("t") }), value::list({ value::list({ text("old") }), value::list({ value::list({ text("o") }) }), Value() }) };
    for (Value cursor = ran; cursor.is_pair(); cursor = cursor.cdr()) {
        for (auto const& state : states)
            expect_same("vorl/repl-run-section", { state, cursor.car() });
        // Only example sections hold entries that can be run one at a time.
        if (!cursor.car().car().is_symbol("example"))
            continue;
        Value const example_states[] = { value::list({ Value(), Value(), Value() }), value::list({ value::list({ text("old") }), Value(), symbol("t") }) };
        // A section is (example TEXT PARSED), and the entries are the car of PARSED. An entry is
        // (SOURCE FORM EXPECTATION), as in the hand-made ones further down.
        for (Value entry = cursor.car().cdr().cdr().car().car(); entry.is_pair(); entry = entry.cdr()) {
            for (auto const& state : example_states)
                expect_same("vorl/repl-run-example", { state, entry.car() });
        }
    }

    // Values that are not lists fail where the definitions fail.
    Value const x = symbol("x");
    Value const state = states[0];
    // These break a section at successive depths: the section itself, its tail, its parsed
    // element, and the list of entries after one good entry. The last is a text section with no
    // third element.
    for (Value const& section : { x, Value::pair(symbol("code"), x), value::list({ symbol("code"), text("a"), x }), value::list({ symbol("example"), text("a"), x }),
             value::list({ symbol("example"), text("a"), value::list({ Value::pair(value::list({ text("'a"), read("(quote a)"), Value() }), x) }) }),
             value::list({ symbol("text"), text("a") }) }) {
        expect_same("vorl/repl-run-section", { state, section });
        expect_same("vorl/repl-run-section", { x, section });
        expect_same("vorl/repl-run-section", { Value::pair(Value(), x), section });
    }
    // The last two entries have a malformed expectation, once on a quoted constant and once on a
    // call, since the two kinds of form take different ways to their result.
    for (Value const& entry : { x, Value::pair(text("'a"), x), value::list({ text("'a"), read("(quote a)"), x }), value::list({ text("(car 'a)"), read("(car (quote a))"), x }) }) {
        expect_same("vorl/repl-run-example", { value::list({ Value(), Value(), Value() }), entry });
        expect_same("vorl/repl-run-example", { x, entry });
    }
}

// The submission path on the REPL image with the REPL rows attached.
size_t evaluations = 0;

// Counts requests to evaluate and passes each request on unchanged, so submissions behave as they
// would with the ordinary host.
Result<Value> counting_host(evaluator::Evaluator& evaluator, std::span<Value const> arguments)
{
    if (!arguments.empty() && arguments[0].is_symbol("evaluate"))
        ++evaluations;
    return repl::host(evaluator, arguments);
}

// These tests do not use the shared evaluator of the class above. Each starts its own REPL image,
// with the compiled rows attached unless the environment turns them off.
class CompiledReplRunSubmit : public ::testing::Test {
protected:
    static void count_evaluations(evaluator::Evaluator& evaluator)
    {
        // The hooks are copied and only the host entry is replaced, which keeps the others as the
        // REPL start set them.
        auto hooks = evaluator.hooks();
        hooks.repl_host = counting_host;
        evaluator.set_hooks(hooks);
    }

    // The display lines of [text] submitted with no open fence, one per line.
    static std::string shown(evaluator::Evaluator& evaluator, std::string_view text, Value* answer = nullptr)
    {
        // The answer's third element holds the saved fragments and its fourth the lines to
        // display. Only the display is turned into text; a caller that needs the fragments asks
        // for the whole answer.
        auto submitted = MUST(evaluator.runtime_call("vorl/repl-submit", { Value(), Value(), value::text_value(text) }));
        if (answer)
            *answer = submitted;
        std::string lines;
        for (auto const& line : MUST(value::proper_list(submitted.cdr().cdr().cdr().car()))) {
            for (auto const& piece : MUST(value::proper_list(line)))
                lines += MUST(value::bel_text(piece));
            lines += "\n";
        }
        return lines;
    }
};

TEST_F(CompiledReplRunSubmit, EveryRowWithAnEntryIsAttachedOnTheReplImage)
{
    if (std::getenv("VORL_AOT_DISABLE"))
        GTEST_SKIP() << "the compiled library is turned off";
    auto repl = testing_support::repl_start();
    for (auto const& row : compiled::TABLE) {
        // A row without an entry has nothing to attach, so its closure is left unchecked.
        if (!row.entry)
            continue;
        Value const* closure = repl.evaluator->globals().find(row.name);
        ASSERT_TRUE(closure && closure->is_closure()) << row.name;
        EXPECT_EQ(closure->as_closure().native_entry, row.entry) << row.name;
    }
}

TEST_F(CompiledReplRunSubmit, QuotedConstantExamplesAreNotEvaluated)
{
    if (std::getenv("VORL_AOT_DISABLE"))
        GTEST_SKIP() << "the compiled library is turned off";
    auto repl = testing_support::repl_start();
    auto& evaluator = *repl.evaluator;
    count_evaluations(evaluator);
    evaluations = 0;
    // The three examples are a match, a value with no expectation, and an inequality that holds.
    // All of them are settled from the quoted constants, so the host gets no request to evaluate.
    EXPECT_EQ(shown(evaluator, "```vorl example\n'a => a\n'\\b\n'c ~=> d\n```\n"), "\u2713\n=> \\b\n\u2713\n");
    EXPECT_EQ(evaluations, 0u);
    EXPECT_EQ(shown(evaluator, "```vorl example\n'a => b\n(car '(a)) => a\n```\n"), "err> Expected b\nActual   a\n\u2713\n");
    // The first example is a quotation, but its expectation does not hold, so it is evaluated to
    // report the mismatch. The second is a call and has no constant result. That makes two.
    EXPECT_EQ(evaluations, 2u);

    // Interpreted, the definition evaluates the quotation.
    auto reference = without_compiled_library([] { return testing_support::repl_start(); });
    count_evaluations(*reference.evaluator);
    evaluations = 0;
    EXPECT_EQ(shown(*reference.evaluator, "```vorl example\n'a => a\n```\n"), "\u2713\n");
    // The same example costs one evaluation here, which also shows that the counter does see
    // evaluations and that the zero above means something.
    EXPECT_EQ(evaluations, 1u);
}

TEST_F(CompiledReplRunSubmit, ShownAndSavedTextsAreTheLibrarysOwnStrings)
{
    if (std::getenv("VORL_AOT_DISABLE"))
        GTEST_SKIP() << "the compiled library is turned off";
    auto repl = testing_support::repl_start();
    auto& evaluator = *repl.evaluator;
    Value const* closure = evaluator.globals().find("vorl/repl-example-result");
    ASSERT_TRUE(closure && closure->is_closure());
    auto row = std::find_if(compiled::TABLE.begin(), compiled::TABLE.end(), [](auto const& row) { return row.name == "vorl/repl-example-result"; });
    ASSERT_NE(row, compiled::TABLE.end());
    // Follows the row's first literal path into the body of the live closure. The string found
    // there is the reference object for the identity checks below.
    auto found = compiled::literal_at(closure->as_closure().body, row->literal_sites[0].path);
    ASSERT_TRUE(found);
    Value arrow = *found;
    ASSERT_TRUE(value::identical(arrow, evaluator.literals()[compiled::lit::repl_result_arrow]));
    Value answer;
    EXPECT_EQ(shown(evaluator, "```vorl example\n'a\n```\n", &answer), "=> a\n");
    Value const& line = answer.cdr().cdr().cdr().car().car();
    EXPECT_TRUE(value::identical(line.car(), arrow));
    size_t saved = 0;
    // Adds one for each saved fragment that is the arrow object itself. One generated result must
    // save it exactly once, and an equal copy would not be counted.
    for (auto const& fragment : MUST(value::proper_list(answer.cdr().cdr().car())))
        saved += value::identical(fragment, arrow);
    EXPECT_EQ(saved, 1u);
}

} // namespace
