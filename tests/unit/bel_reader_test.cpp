// The dialect's reader and the Bel printer, run on the host machine. The
// fixture builds an evaluator as the image builder starts one (primitives, t,
// o, bootstrap-primitives), evaluates the host kernel and the list core, the
// text and number helpers, the printer and the reader with runtime_form (their
// host halves), and then reads and prints through vorl/reader-form and
// vorl/print-text, as the host does. The command-line routing policy runs in
// the same evaluator.

#include "machine_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bootstrap_reader/reader.h"
#include "evaluator/global_bindings.h"
#include "value/syntax.h"
#include "compiled/reader/driver.h"
#include "compiled/reader/text.h"
#include "compiled/table.h"
#include "value/bel_data.h"
#include "library_texts.h"
#include "evaluator/closure.h"
#include "evaluator/evaluator.h"
#include "value/primitive.h"

using namespace vorl;

namespace {

using test::host_blocks;
using test::library_file;

// The tests share one evaluator through static members, so whatever a test binds or installs in it
// stays there for the tests that run later. Expected strings are printed by the Bel printer, which
// means a fault in the printer can show up as a failure in a reader test.
class BelReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The raw pointer takes ownership here and TearDownTestSuite gives it up with delete. The
        // steps below depend on order: the seed bindings and globe come before the sources, and
        // the sources run in the listed order, since a file can use what an earlier one defined.
        evaluator = evaluator::Evaluator::create_empty().release();
        for (auto& [name, value] : evaluator::seed_bindings())
            evaluator->bind_global(std::move(name), std::move(value));
        bind("globe", Value()); // the Bel world is not built here
        for (auto const* file : { "boot/host.bel", "base.bel", "boot/core.bel" })
            run_all(library_file(file), file);
        // These are documents rather than plain source, so they pass through host_blocks first,
        // while the .bel files above are run whole.
        for (auto const* file :
            { "boot/text.vorl.md", "boot/numbers.vorl.md", "boot/printer.vorl.md", "repl-reader.vorl.md", "cli.vorl.md" })
            run_all(host_blocks(library_file(file)), file);
    }

    static void TearDownTestSuite()
    {
        delete evaluator;
        evaluator = nullptr;
    }

    static void bind(std::string_view name, Value value) { evaluator->bind_global(Name::make(name), std::move(value)); }

    static void run_all(std::string const& text, char const* file) { testing_support::run_forms(*evaluator, text, file); }

    // The limit is passed as a list whose length is the count, here a list of nils, not as a
    // number. budget(2) is (nil nil), and budget(0) is the empty list.
    static Value budget(size_t cells) { return Value::repeated(cells, Value()); }

    // Two steps can fail: the printer call and the conversion of its Bel text to a C++ string.
    // Either failure comes back as a string starting with "error: ", so a comparison reports the
    // message instead of the helper aborting the test.
    static std::string print(Value value)
    {
        auto text = evaluator->runtime_call("vorl/print-text", { std::move(value) });
        if (text.is_error())
            return "error: " + text.error().message;
        auto result = value::bel_text(text.value());
        return result.is_error() ? "error: " + result.error().message : result.release_value();
    }

    // The reader's answer for [text], printed.
    static std::string read(std::string_view text, size_t cells = 128)
    {
        // The answer is a list of status, value and rest. The default of 128 cells is the limit
        // that NestingBudget probes from both sides.
        auto answer = evaluator->runtime_call("vorl/reader-form", { value::text_value(text), budget(cells) });
        if (answer.is_error())
            return "error: " + answer.error().message;
        return print(answer.release_value());
    }

    static inline evaluator::Evaluator* evaluator = nullptr;
};

// One row of a table test. What input means depends on the test: Forms and Diagnostics read it as
// text, while PrintedForms also evaluates it. The answer is the exact printed result.
struct Case {
    char const* input;
    char const* answer;
};

} // namespace

// The third part of an answer is the unread text, and nil stands for none. Blanks before a form
// are dropped, but those after it stay in the rest: "  foo " leaves " ".
TEST_F(BelReaderTest, Forms)
{
    // The bar U+00A6 is written as its two UTF-8 bytes, and the literal is split after them
    // because a C++ hex escape takes as many hex digits as follow. Joined to "a b", the escape
    // \xA6 would swallow the a.
    Case const cases[] = {
        { "foo", "(ok foo nil)" },
        { "  foo ", "(ok foo \" \")" },
        { "foo;c", "(ok foo \";c\")" },
        { "nil", "(ok nil nil)" },
        { "foo-bar", "(ok foo-bar nil)" },
        { "(a b) c", "(ok (a b) \" c\")" },
        { "(a b . c)", "(ok (a b . c) nil)" },
        { "(a . b ; note\n)", "(ok (a . b) nil)" },
        { "(nil nil)", "(ok (nil nil) nil)" },
        { "[f _]", "(ok (fn (_) (f _)) nil)" },
        { "[a . b]", "(ok (fn (_) (a . b)) nil)" },
        { "'''a", "(ok (quote (quote (quote a))) nil)" },
        { "`(a ,b ,@c)", "(ok (bquote (a (comma b) (comma-at c))) nil)" },
        { ", @x", "(ok (comma @x) nil)" },
        { "\\a", "(ok \\a nil)" },
        { "\\sp", "(ok \\  nil)" },
        { "\\(", "(ok \\( nil)" },
        { "\"a\\\"b\"", "(ok \"a\\\"b\" nil)" },
        { "\"\"", "(ok nil nil)" },
        { "\xC2\xA6" "a b\xC2\xA6", "(ok \xC2\xA6" "a b\xC2\xA6 nil)" },
        { "\xC2\xA6" "nil\xC2\xA6", "(ok nil nil)" },
        { "12", "(ok 12 nil)" },
        { "-5", "(ok -5 nil)" },
        { "-0", "(ok 0 nil)" },
        { "a.b!c", "(ok (a b (quote c)) nil)" },
        { "!a", "(ok (upon (quote a)) nil)" },
        { "a:b", "(ok (compose a b) nil)" },
        { "~a", "(ok (compose no a) nil)" },
        { "~", "(ok no nil)" },
        { "a|b", "(ok (t a b) nil)" },
        { "+", "(ok + nil)" },
        { "~/notes", "(ok ~/notes nil)" },
        { "(#1=(x) #1)", "(ok (#1=(x) #1) nil)" },
        { "#1=(a . #1)", "(ok #1=(a . #1) nil)" },
        { "", "(eof nil nil)" },
        { "  ; only a comment", "(eof nil nil)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(read(c.input), c.answer) << c.input;
}

// An incomplete answer marks text that further input could finish; an invalid one marks text
// rejected as it stands. One row needs care: "(a . b" is invalid although it merely stops early,
// whereas "(a ." is incomplete. The message takes the place of the value, and the rest is nil.
TEST_F(BelReaderTest, Diagnostics)
{
    Case const cases[] = {
        { "(a", "(incomplete \"unterminated list\" nil)" },
        { "'", "(incomplete \"expected a Bel expression\" nil)" },
        { "(a .", "(incomplete \"expected a Bel expression\" nil)" },
        { "\"abc", "(incomplete \"unterminated string\" nil)" },
        { "\"abc\\", "(incomplete \"unterminated string escape\" nil)" },
        { "\\", "(incomplete \"expected a character after backslash\" nil)" },
        { "\xC2\xA6" "ab", "(incomplete \"unterminated symbol\" nil)" },
        { ")", "(invalid \"unexpected closing parenthesis\" nil)" },
        { "]", "(invalid \"syntax is outside the bootstrap reader subset\" nil)" },
        { "(a]", "(invalid \"syntax is outside the bootstrap reader subset\" nil)" },
        { "[a)", "(invalid \"unexpected closing parenthesis\" nil)" },
        { ".", "(invalid \"unexpected dot\" nil)" },
        { "(. b)", "(invalid \"expected an element before dot\" nil)" },
        { "(a .)", "(invalid \"unexpected closing parenthesis\" nil)" },
        { "(a . b c)", "(invalid \"expected closing parenthesis after dotted tail\" nil)" },
        { "(a . b", "(invalid \"expected closing parenthesis after dotted tail\" nil)" },
        { "\\ab", "(invalid \"unknown named character\" nil)" },
        { "#2", "(invalid \"unknown-label\" nil)" },
        { "#1=a", "(invalid \"bad-target\" nil)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(read(c.input), c.answer) << c.input;
}

TEST_F(BelReaderTest, NestingBudget)
{
    auto const nesting = "(invalid \"expression nesting exceeds the bootstrap reader limit\" nil)";
    // A quote uses one level and the form behind it another, so 'foo fails with one cell and reads
    // with two. An empty list needs just its own level.
    EXPECT_EQ(read("'foo", 1), nesting);
    EXPECT_EQ(read("'foo", 2), "(ok (quote foo) nil)");
    EXPECT_EQ(read("()", 1), "(ok nil nil)");
    // With no cells the nesting error wins even over empty input, which would otherwise answer
    // eof.
    EXPECT_EQ(read("", 0), nesting);
    // The a inside the parentheses needs a level too: 127 lists and the symbol make 128 and fit,
    // while 128 lists and the symbol make 129 and fail. Comparing the first five characters is
    // enough to tell success from the error.
    EXPECT_EQ(read(std::string(127, '(') + "a" + std::string(127, ')')).substr(0, 5), "(ok (");
    EXPECT_EQ(read(std::string(128, '(') + "a" + std::string(128, ')')), nesting);
    // The budget limits depth, not length: a symbol of 200 characters reads with the default 128
    // cells.
    EXPECT_EQ(read(std::string(200, 'a')), "(ok " + std::string(200, 'a') + " nil)");
}

// Each input is evaluated and its result printed, so the table can build shared and circular
// structure that plain text would not give. A cell reached twice gets a label: in (list s (cdr s))
// the tail "bc" is shared, so the string s is printed split at that point, as (\a . #1="bc").
TEST_F(BelReaderTest, PrintedForms)
{
    // In the lit num rows a number is a real and an imaginary part, each a sign, a numerator and a
    // denominator counted in t's. So (+ (t t t) (t t)) is 3/2, and (+ nil (t)) is zero and is left
    // out when the other part is not. With nil as denominator the value is no number and prints as
    // an ordinary list.
    Case const cases[] = {
        { "(quote (a . b))", "(a . b)" },
        { "(quote |12|)", "\xC2\xA6" "12\xC2\xA6" },
        { "(quote (x \\a \\b))", "(x . \"ab\")" },
        { "(join (quote a) car)", "(a . (lit prim car))" },
        { "(let s \"abc\" (list s (cdr s)))", "((\\a . #1=\"bc\") #1)" },
        { "(let s \"a\" (list s s))", "(#1=(\\a) #1)" },
        { "(let x (quote (a b c)) (join x x))", "(#1=(a b c) . #1)" },
        { "(let x (join (quote a) nil) (do (xdr x x) x))", "#1=(a . #1)" },
        { "(quote (lit num (+ (t t t) (t t)) (+ nil (t))))", "3/2" },
        { "(quote (lit num (- (t t) (t)) (- (t) (t))))", "-2-i" },
        { "(quote (lit num (+ nil (t)) (+ (t t t) (t t))))", "+3/2i" },
        { "(quote (x . (lit num (+ (t) (t)) (+ nil (t)))))", "(x . 1)" },
        { "(quote (lit num (+ (t) nil) (+ nil (t))))", "(lit num (+ (t) nil) (+ nil (t)))" },
        { "(sym \"a b\")", "\xC2\xA6" "a b\xC2\xA6" },
    };
    for (auto const& c : cases) {
        std::string text = c.input;
        // Symbols that would read as numbers are written with bars, which the bootstrap reader lacks.
        if (auto bar = text.find('|'); bar != std::string::npos)
            text = "(sym \"12\")";
        auto value = evaluator->runtime_form(vorl::bootstrap_reader::Reader(text).read_one().release_value());
        ASSERT_FALSE(value.is_error()) << c.input << ": " << value.error().message;
        EXPECT_EQ(print(value.release_value()), c.answer) << c.input;
    }
}

namespace {

// The literal vector as attaching the library fills it, for the reader's slots.
void fill_reader_literals(evaluator::Evaluator& evaluator)
{
    // Says where one literal sits: its slot in the vector, the global closure that contains it,
    // and the way to it from the closure's body. The path is applied from left to right, a for car
    // and d for cdr. For example, ddadda takes the third element of the body, then the third
    // element of that.
    struct Site {
        size_t slot;
        char const* name;
        char const* path;
    };
    // The paths follow the exact shape of the definitions. An edit that adds, removes or moves an
    // element on the way to a literal makes its path point elsewhere, so the two must be changed
    // together.
    Site const sites[] = {
        { 15, "vorl/reader-accept", "dddadddadddddddadddaddadddadddadda" },
        { 16, "vorl/reader-dispatch", "ddadda" },
        { 17, "vorl/reader-dispatch", "dddadddadddaddaddadda" },
        { 18, "vorl/reader-dispatch", "dddadddadddaddddddddadda" },
        { 19, "vorl/reader-dispatch", "dddadddadddaddddddddddddddddddddddddadda" },
        { 20, "vorl/reader-dispatch", "dddadddadddaddddddddddddddddddddddddddadda" },
        { 21, "vorl/reader-in-list", "dddadddaddadda" },
        { 22, "vorl/reader-in-list", "dddadddaddddddadddadda" },
        { 23, "vorl/reader-string-step", "dddadddaddadda" },
        { 24, "vorl/reader-string-step", "dddadddaddddddadddadda" },
    };
    // The vector has the full slot count, and slots not named in sites keep a default value. Code
    // that uses another slot needs a row for it above.
    std::vector<Value> literals(compiled::LITERAL_SLOT_COUNT);
    for (auto const& site : sites) {
        // The name must already be bound to a closure, since the lookup result is used unchecked;
        // the suite's setup has evaluated the sources by then. The walk reaches the literal inside
        // the definition itself, which lets the tests below ask for identity and not mere
        // equality.
        Value at = evaluator.globals().find(site.name)->as_closure().body;
        for (char const* step = site.path; *step; ++step)
            at = *step == 'a' ? Value(at.car()) : Value(at.cdr());
        literals[site.slot] = at;
    }
    evaluator.set_literals(std::move(literals));
}

} // namespace

TEST_F(BelReaderTest, CompiledReaderAnswersAsTheDefinition)
{
    // The compiled functions take their literals from the evaluator's vector. Each test that needs
    // them fills it itself, so it also works when run alone or in another order.
    fill_reader_literals(*evaluator);
    // Besides ordinary forms and errors, the list holds a symbol longer than the largest budget
    // and a run of 128 opening parentheses, as many as that budget has cells.
    std::string const inputs[] = { "foo", "  foo ", "'foo", "' ;c\nfoo", "nil", "foo-bar", "(a b) c", "(a b . c)",
        "(a . b ; note\n)", "(a . b c)", "(a . b", "[f _]", "[a . b]", "'''a", "`(a ,b ,@c)", ", @x", "\\a", "\\sp",
        "\"a\\\"b\"", "\"\"", "12", "-5", "a.b!c", "a:b", "~a", "(#1=(x) #1)", "", " ; c", "(a", "'", "(a .", "\"abc",
        ")", "]", "(a]", "[a)", ".", "(. b)", "(a .)", "\\ab", "#2", "#1=a", "(nil nil)", std::string(130, 'x'),
        std::string(128, '(') + ")", "a'b" };
    for (auto const& input : inputs) {
        for (size_t cells : { size_t(0), size_t(1), size_t(2), size_t(128) }) {
            // Both readers get this same list. Built twice, the texts would be equal but made of
            // different cells, and the identity check on the rest could not hold.
            auto text = value::text_value(input);
            auto interpreted = evaluator->runtime_call("vorl/reader-form", { text, budget(cells) });
            auto compiled = compiled::reader::vorl_reader_form_result(*evaluator, text, budget(cells));
            ASSERT_FALSE(interpreted.is_error()) << input;
            ASSERT_FALSE(compiled.is_error()) << input << ": " << compiled.error().message;
            auto const& parts = compiled.value();
            auto const& want = interpreted.value();
            // The compiled reader returns its three parts as fields, the definition as a list, so
            // the parts are put into a list before both are printed and compared.
            EXPECT_EQ(print(Value::list({ parts.status, parts.value, parts.rest })), print(want)) << input << " " << cells;
            // Printing cannot tell a copy from the original, so identity is checked separately.
            // After ok the rest must be the input's own cells; after an error the value must be
            // the message object from the definition. An eof answer has neither, so it is left to
            // the printed comparison.
            if (parts.status.is_symbol("ok")) {
                EXPECT_TRUE(value::identical(parts.rest, want.cdr().cdr().car())) << input << ": rest is the input's own tail";
            } else if (!parts.status.is_symbol("eof")) {
                EXPECT_TRUE(value::identical(parts.value, want.cdr().car())) << input << ": the definition's own message";
            }
        }
    }
}

// The native in-list and accept steps against their definitions on frames
// the reader never builds: a frame is taken apart whole before either looks
// at the input, so a malformed one fails alike in both, whatever the input.
TEST_F(BelReaderTest, CompiledStepsAnswerAsTheDefinitionsOnMalformedFrames)
{
    fill_reader_literals(*evaluator);
    // One call to compare: source is the input text, and frames is the stack of open frames with
    // the innermost first.
    struct Step {
        char const* name;
        char const* source;
        char const* frames;
        char const* last; // in-list: its frame; accept: the value
    };
    // The frames go wrong in several ways: they end in a symbol instead of nil, as in (list \) .
    // x), stop before their last field, as in (list), or are no list at all. Some repeat with
    // different input, "", ")" and ". a)", to show that the input does not change the outcome.
    Step const steps[] = {
        { "vorl/reader-in-list", "", "((list \\) . x))", "(list \\) . x)" },
        { "vorl/reader-in-list", ")", "((list \\) . x))", "(list \\) . x)" },
        { "vorl/reader-in-list", ". a)", "((list \\) . x))", "(list \\) . x)" },
        { "vorl/reader-in-list", "", "((list \\) (a) nil . y))", "(list \\) (a) nil . y)" },
        { "vorl/reader-in-list", "", "(x)", "x" },
        { "vorl/reader-in-list", "", "(nil)", "nil" },
        { "vorl/reader-in-list", ")", "((list \\)) (root (nil)))", "(list \\))" },
        { "vorl/reader-in-list", ")", "((list \\) (b a) nil s . z) (root (nil)))", "(list \\) (b a) nil s . z)" },
        { "vorl/reader-accept", "", "((dotted \\) . x) (root (nil)))", "v" },
        { "vorl/reader-accept", ")", "((dotted \\) . x) (root (nil)))", "v" },
        { "vorl/reader-accept", " )", "((dotted \\) (a) nil nil . y) (root (nil)))", "v" },
        { "vorl/reader-accept", " )", "((dotted \\) (a)) (root (nil)))", "v" },
        { "vorl/reader-accept", "", "((list \\) . x) (root (nil)))", "v" },
        { "vorl/reader-accept", "", "((list) (root (nil)))", "v" },
        { "vorl/reader-accept", "", "((wrap quote) (root (nil)))", "v" },
        { "vorl/reader-accept", "", "(root)", "v" },
        { "vorl/reader-accept", "", "x", "v" },
    };
    for (auto const& step : steps) {
        // The bootstrap reader turns the text into plain data that is not evaluated, so odd frames
        // can be written directly. For in-list the last argument is read separately and is equal
        // to the first frame, not the same object.
        auto read_value = [](char const* text) { return MUST(vorl::bootstrap_reader::Reader(text).read_one()); };
        std::vector<Value> arguments { value::text_value(step.source), read_value(step.frames), budget(1),
            read_value(step.last) };
        auto interpreted = evaluator->runtime_call(step.name, arguments);
        // Any name other than vorl/reader-in-list is sent to accept, so a step for a third
        // function would need its own branch here.
        bool in_list = std::string_view(step.name) == "vorl/reader-in-list";
        auto compiled = in_list ? compiled::reader::vorl_reader_in_list(*evaluator, arguments)
                                : compiled::reader::vorl_reader_accept(*evaluator, arguments);
        // An error counts as an answer here. The test passes when both sides fail with the same
        // message and fails when just one of them does.
        auto shown = [](Result<Value> const& answer) {
            return answer.is_error() ? "error: " + answer.error().message : print(answer.value());
        };
        EXPECT_EQ(shown(compiled), shown(interpreted)) << step.name << " " << step.frames << " at \"" << step.source << "\"";
    }
}

// The native string reader against vorl/reader-string on cases and on random
// texts of quotes, backslashes, letters, line breaks and wide characters.
TEST_F(BelReaderTest, CompiledStringReaderAnswersAsTheDefinition)
{
    fill_reader_literals(*evaluator);
    // The sample abc" rest has a closing quote but no opening one: the function starts inside the
    // string. Inputs are UTF-32, so a wide character is a single element and becomes a single Bel
    // character.
    std::vector<std::u32string> inputs = { U"", U"\"", U"abc\" rest", U"a\\\"b\"", U"\\", U"ab\\", U"\\\\\"",
        U"\\n\"", U"no end", U"line\nbreak\"x", U"\u00A6\u00E9\U0001F600\"" };
    std::u32string const alphabet = U"\"\\ab \n\u00E9\U0001F600";
    // The fixed seed makes the 300 random texts the same on every run, so a failure can be
    // repeated.
    uint32_t seed = 12345;
    for (int n = 0; n < 300; ++n) {
        std::u32string input;
        // The shift binds tighter than the mask, so the length is the four bits from bit 16 up, 0
        // to 15. The first step gives seed 3554416254, which shifted is 54236 and masked is 12.
        // The lowest bits of such a generator repeat quickly, hence the shift. Unsigned arithmetic
        // makes the overflow wrap.
        size_t length = (seed = seed * 1103515245 + 12345) >> 16 & 15;
        for (size_t k = 0; k < length; ++k)
            input += alphabet[((seed = seed * 1103515245 + 12345) >> 16) % alphabet.size()];
        inputs.push_back(std::move(input));
    }
    for (auto const& input : inputs) {
        std::vector<Value> characters;
        for (char32_t c : input)
            characters.push_back(Value::character(c));
        Value text = Value::list(std::move(characters));
        auto interpreted = evaluator->runtime_call("vorl/reader-string", { text });
        // Unlike the other compiled readers called above, this one takes the literal vector
        // directly and not the evaluator.
        auto compiled = compiled::reader::vorl_reader_string(evaluator->literals(), std::array { text });
        ASSERT_FALSE(interpreted.is_error());
        ASSERT_FALSE(compiled.is_error()) << compiled.error().message;
        auto const& want = interpreted.value();
        auto const& got = compiled.value();
        EXPECT_EQ(print(got), print(want)) << print(text);
        // There is no eof case: even empty input lacks its closing quote, so an answer other than
        // ok carries a message.
        if (want.car().is_symbol("ok"))
            EXPECT_TRUE(value::identical(got.cdr().cdr().car(), want.cdr().cdr().car())) << "rest is the input's own tail";
        else
            EXPECT_TRUE(value::identical(got.cdr().car(), want.cdr().car())) << "the definition's own message";
    }
}

TEST_F(BelReaderTest, CompiledTextHelpers)
{
    using namespace compiled;
    using namespace compiled::reader;
    // One skip has to pass the leading blanks, the comment up to its line break and the blanks on
    // the next line before it stops at x.
    auto const text = value::text_value("  ; note\n  x");
    EXPECT_EQ(print(MUST(vorl_reader_skip(std::array { text }))), "\"x\"");
    EXPECT_EQ(print(MUST(vorl_reader_skip(std::array { value::text_value("; a\r") }))), "nil");
    auto const word = value::text_value("abc(d");
    // The second argument holds characters already collected, in reverse order. With nil the word
    // is just abc, and the rest is the input's own tail three cells on. Below, "ba" stands for a
    // collected ab, so "cd e" gives "abcd".
    auto span = MUST(vorl_repl_word_span(std::array { word, Value() }));
    EXPECT_EQ(print(span), "(\"abc\" \"(d\")");
    EXPECT_TRUE(value::identical(span.cdr().car(), word.cdr().cdr().cdr()));
    EXPECT_EQ(print(MUST(vorl_repl_word_span(std::array { value::text_value("cd e"), value::text_value("ba") }))),
        "(\"abcd\" \" e\")");
    // The consumed text is what lies between two positions in one list: from the start of abc(d to
    // the cell two further on is "ab".
    EXPECT_EQ(print(MUST(vorl_repl_consumed_text(std::array { word, word.cdr().cdr(), Value() }))), "\"ab\"");
    // The pair (a . b) is no proper list: after a, the walk meets the symbol b, and this must come
    // back as an error.
    auto const broken = Value::pair(value::symbol("a"), value::symbol("b"));
    auto reversed = vorl_repl_reverse_onto(std::array { broken, Value() });
    ASSERT_TRUE(reversed.is_error());
    EXPECT_EQ(reversed.error().message, "expected a pair");
    // The no-break space, next line and ideographic space count as blanks. The zero width space
    // and the byte order mark do not, in line with Unicode's White_Space property.
    for (char32_t c : { U'\u00A0', U'\u0085', U'\u3000', U'\u200B', U'\uFEFF', U'a' }) {
        auto const answer = MUST(vorl_repl_space(std::array { Value::character(c) }));
        EXPECT_EQ(answer.is_true(), c != U'\u200B' && c != U'\uFEFF' && c != U'a') << uint32_t(c);
    }
    // Nil, the end of the text, ends a word, and so does the symbol bar U+00A6. The ASCII bar does
    // not: a|b has to stay one word for the reader to turn it into (t a b).
    EXPECT_TRUE(vorl_repl_break_predicate(Value()));
    EXPECT_TRUE(vorl_repl_break_predicate(Value::character(U'\u00A6')));
    EXPECT_FALSE(vorl_repl_break_predicate(Value::character(U'|')));
}

namespace {

// Every code block of [document] (every form, for a .bel file) as one text.
std::string code_of(std::string const& name)
{
    auto const text = library_file(name);
    if (name.ends_with(".bel"))
        return text;
    // The tests are for substrings of the fence, so a block marked with both vorl and example is
    // left out.
    return test::fenced_blocks(text, [](std::string const& fence) {
        return fence.find("vorl") != std::string::npos && fence.find("example") == std::string::npos;
    });
}

} // namespace

// The documents that the bootstrap reader reads while the library is built
// must read the same under the library's own reader, which reads them when a
// program loads them again.
TEST_F(BelReaderTest, BootstrapReadDocumentsReadAlikeUnderTheLibraryReader)
{
    for (auto const* name : { "bel.vorl.md", "base.bel", "bootstrap-assignment.bel", "repl-reader.vorl.md", "cli.vorl.md" }) {
        auto const code = code_of(name);
        vorl::bootstrap_reader::Reader reader(code);
        // Two readers go through the same code in step, one form at a time. The bootstrap reader
        // keeps its own position, while the library's reader is called again on the rest it
        // returned.
        auto cursor = value::text_value(code);
        size_t forms = 0;
        for (;;) {
            // Blanks and comments after the last form must be skipped first, or at_end would not
            // yet hold when the library's reader already answers eof.
            reader.skip_trivia();
            auto answer = evaluator->runtime_call("vorl/reader-form", { cursor, budget(128) });
            ASSERT_FALSE(answer.is_error()) << name << ": " << answer.error().message;
            auto const& result = answer.value();
            if (reader.at_end()) {
                EXPECT_TRUE(result.car().is_symbol("eof")) << name << ": " << print(result);
                break;
            }
            auto expected = reader.read_form();
            ASSERT_FALSE(expected.is_error()) << name << ": " << expected.error().message;
            ASSERT_TRUE(result.car().is_symbol("ok")) << name << " form " << forms << ": " << print(result);
            // The forms are compared as structures and not as printed text, so the printer has no
            // say in the result.
            ASSERT_TRUE(value::structurally_equal(result.cdr().car(), expected.value()))
                << name << " form " << forms << ": " << print(result.cdr().car());
            cursor = result.cdr().cdr().car();
            ++forms;
        }
    }
}

TEST_F(BelReaderTest, CommandLineRouting)
{
    // The action is the printed answer, so a route may expect a symbol such as usage or a whole
    // list such as the repl one.
    struct Route {
        std::vector<std::string> arguments;
        bool terminal;
        char const* action;
    };
    // With no arguments the terminal flag decides between the repl and stdin. Counts matter per
    // option: --eval takes two arguments here while --read with two is usage, and --benchmark
    // takes one or two but not three. The argument "nil" is a text of three characters, not the
    // empty list, and gives usage.
    Route const routes[] = {
        { {}, true, "(repl \"repl-start.vorl.md\")" },
        { {}, false, "stdin" },
        { { "notes.vorl.md" }, false, "file" },
        { { "-x" }, false, "usage" },
        { { "--eval" }, true, "usage" },
        { { "--read", "(a b)" }, false, "read" },
        { { "--read", "a", "b" }, false, "usage" },
        { { "--eval", "a", "b" }, false, "eval" },
        { { "--eval-with", "f" }, false, "usage" },
        { { "--eval-with", "f", "e" }, false, "eval-with" },
        { { "--benchmark", "f" }, false, "benchmark" },
        { { "--benchmark", "f", "x" }, false, "benchmark" },
        { { "--benchmark", "f", "x", "y" }, false, "usage" },
        { { "--zzz", "f" }, false, "usage" },
        { { "nil", "f" }, false, "usage" },
    };
    for (auto const& route : routes) {
        std::vector<Value> strings;
        for (auto const& argument : route.arguments)
            strings.push_back(value::text_value(argument));
        // The flag is passed as a Bel truth value: the symbol t for a terminal, nil otherwise.
        auto answer = evaluator->runtime_call("vorl/cli-action",
            { value::list(std::move(strings)), route.terminal ? value::symbol("t") : Value() });
        ASSERT_FALSE(answer.is_error()) << answer.error().message;
        EXPECT_EQ(print(answer.release_value()), route.action) << route.arguments.size();
    }
}
