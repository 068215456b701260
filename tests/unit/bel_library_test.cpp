// The library's number and text definitions, run on the host machine as the
// compiled library and the fast library call run them: unary counts,
// normalised reals, decimal printing and reading, the exact plan operations,
// sampling, sorting by keys, tokens and text sets, and the host arithmetic.
// Their native translations must give these same answers. Cases that the
// examples of library/boot/numbers.vorl.md and text.vorl.md check are not
// repeated here.
//
// Inputs are Bel forms read by the bootstrap reader, which has no numbers:
// #N/D, #-N and #N stand for the number's list. Answers are printed with the
// library's printer.

#include "machine_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compiled/adapters.h"
#include "compiled/reader/sort.h"
#include "compiled/reader/tokens.h"
#include "compiled/table.h"
#include "bootstrap_reader/reader.h"
#include "evaluator/global_bindings.h"
#include "value/bel_data.h"
#include "value/pair.h"
#include "library_texts.h"
#include "evaluator/evaluator.h"
#include "value/primitive.h"

using namespace vorl;

namespace {

using test::host_blocks;
using test::library_file;

// Writes n in the library's unary form, a list of n symbols t: 3 gives (t t t). Zero has to be
// nil, the empty list, and so is handled first.
std::string count(unsigned n)
{
    if (n == 0)
        return "nil";
    std::string text = "(t";
    for (unsigned i = 1; i < n; ++i)
        text += " t";
    return text + ")";
}

// Replaces every #N, #-N and #N/D by the quoted list of that number, as written.
std::string with_numbers(std::string_view text)
{
    // For example, #-3/2 becomes '(lit num (- (t t t) (t t)) (+ nil (t))). Nothing is reduced, so
    // #2/4 keeps the counts 2 and 4. Forms pass through here but expected answers do not, since
    // labels such as #1= in them would be taken for numbers.
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '#') {
            out += text[i++];
            continue;
        }
        ++i;
        char sign = '+';
        if (i < text.size() && text[i] == '-') {
            sign = '-';
            ++i;
        }
        // Reads digits and moves i past them; with no digit at hand it gives 0. The numerator must
        // therefore be read before the slash is looked for.
        auto number = [&] {
            unsigned value = 0;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
                value = value * 10 + unsigned(text[i++] - '0');
            return value;
        };
        unsigned const n = number();
        // Without a slash the denominator is one, so #5 stands for 5/1.
        unsigned d = 1;
        if (i < text.size() && text[i] == '/') {
            ++i;
            d = number();
        }
        // The quote is part of the replacement, so a number works as an argument but not inside a
        // quoted list; the forms below build such lists with list instead. The second ratio, zero
        // over one, is the imaginary part.
        out += "'(lit num (" + std::string(1, sign) + " " + count(n) + " " + count(d) + ") (+ nil (t)))";
    }
    return out;
}

// A text and the printed answer expected for it, for tests that wrap the text in a longer form
// before running it.
struct Case {
    char const* input;
    char const* answer;
};

// Until the host serves vorl/repl-host, the operations used here, in Bel.
char const REPL_HOST_STAND_IN[] = R"(
(def vorl/test-nils (n) (if n (join nil (vorl/test-nils (cdr n)))))
(def vorl/test-primitive (x entries)
  (if entries (if (id (cdr (car entries)) x) t (vorl/test-primitive x (cdr entries)))))
(def vorl/repl-host (op . args)
  (if (id op 'space) (mem (car args) (list \sp \tab \lf \cr))
      (id op 'located) (car args)
      (id op 'symbol) (sym (car args))
      (id op 'reader-budget)
      (vorl/test-nils (append "................................................................"
                              "................................................................"))
      (id op 'pair)
      (if (id (type (car args)) 'pair) (no (vorl/test-primitive (car args) bootstrap-primitives)))
      nil))
)";

// Runs forms through with_numbers, the bootstrap reader, the evaluator and the library's printer,
// and compares the resulting text. One evaluator serves the whole suite, so definitions and
// literals that a test adds remain for the tests after it.
class BelLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The static pointer owns the evaluator from here until TearDownTestSuite deletes it.
        evaluator = evaluator::Evaluator::create_empty().release();
        for (auto& [name, value] : evaluator::seed_bindings())
            evaluator->bind_global(std::move(name), std::move(value));
        bind("globe", Value());
        // The order matters: the numbers, text and printer documents further down are run on top
        // of the definitions made here.
        for (auto const* file : { "boot/host.bel", "base.bel", "boot/core.bel" })
            run_all(library_file(file), file);
        // The one shared list that stands for the count one. The tests of normalised reals check
        // that counts end in this very pair, so it is bound before the number definitions are run.
        run_all("(set i1 '(t))", "i1");
        if (evaluator->runtime_form(vorl::bootstrap_reader::Reader("(vorl/repl-host 'reader-budget)").read_one().release_value()).is_error())
            run_all(REPL_HOST_STAND_IN, "stand-in");
        // These are documents and not plain Bel, so host_blocks takes the code to run out of each.
        for (auto const* file : { "boot/arithmetic.vorl.md", "boot/numbers.vorl.md", "boot/text.vorl.md",
                 "boot/printer.vorl.md", "repl-reader.vorl.md" })
            run_all(host_blocks(library_file(file)), file);
    }

    static void TearDownTestSuite()
    {
        delete evaluator;
        evaluator = nullptr;
    }

    static void bind(std::string_view name, Value value) { evaluator->bind_global(Name::make(name), std::move(value)); }

    static void run_all(std::string const& text, char const* file) { testing_support::run_forms(*evaluator, text, file); }

    static std::string print(Value value)
    {
        // The printer is itself a library function, so printing can fail like any other call. Both
        // the call and the conversion of its text give a "print error: " string instead of
        // stopping the test, and the comparison then shows it.
        auto text = evaluator->runtime_call("vorl/print-text", { std::move(value) });
        if (text.is_error())
            return "print error: " + text.error().message;
        auto result = value::bel_text(text.value());
        return result.is_error() ? "print error: " + result.error().message : result.release_value();
    }

    // The value of [form] on the host machine, printed, or "error: " and its message.
    static std::string run(std::string_view form)
    {
        // The prefix tells at which step a form failed: "read error: " from the reader, "error: "
        // from evaluation and "print error: " from printing. Expected errors in the tables use the
        // second.
        auto read = vorl::bootstrap_reader::Reader(with_numbers(form)).read_one();
        if (read.is_error())
            return "read error: " + read.error().message;
        auto value = evaluator->runtime_form(read.release_value());
        if (value.is_error())
            return "error: " + value.error().message;
        return print(value.release_value());
    }

    // A failed case is reported with its form and the rest still run.
    static void check(std::initializer_list<std::pair<char const*, char const*>> cases)
    {
        for (auto const& [form, answer] : cases)
            EXPECT_EQ(run(form), answer) << form;
    }

    // The answer of a call of [name], printed, or "error: " and its message.
    static std::string printed(Result<Value> const& answer)
    {
        if (answer.is_error())
            return "error: " + answer.error().message;
        return print(answer.value());
    }

    // The failure and decline kinds are sorted out first, since the step's value is an answer just
    // for the remaining kind. A decline prints as a word that the definitions do not give for
    // these inputs, so in the comparisons below a native function has to answer or raise the error
    // itself.
    static std::string printed(machine::NativeOutcome const& outcome)
    {
        if (outcome.kind == machine::NativeOutcome::Kind::Failure)
            return "error: " + outcome.error;
        if (outcome.kind == machine::NativeOutcome::Kind::Decline)
            return "declined";
        return print(outcome.step.value);
    }

    // The definition of [name] interpreted: this evaluator attaches nothing.
    static Result<Value> interpreted(char const* name, std::vector<Value> arguments)
    {
        // Goes through the global binding, so the comparison uses whatever definition the library
        // files last gave the name.
        return evaluator->runtime_call(name, std::move(arguments));
    }

    // Static because the evaluator is made once for the suite and not for each test.
    static inline evaluator::Evaluator* evaluator = nullptr;
};

TEST_F(BelLibraryTest, UnaryCounts)
{
    // A cut wraps its answer in a list: an exact fit gives (nil), while a first count that is too
    // short gives plain nil. An atom at the end is handed back if the cut stops there, as in (a),
    // but raises an error if the walk has to step into it. The greatest common divisor of 6 and 4
    // is 2, printed (t t).
    check({
        { "(vorl/unary-cut '(t t) '(t t))", "(nil)" },
        { "(vorl/unary-cut 'a nil)", "(a)" },
        { "(vorl/unary-cut nil 'a)", "nil" },
        { "(vorl/unary-cut '(t t . a) '(t t))", "(a)" },
        { "(vorl/unary-cut '(t . a) '(t t))", "error: expected a pair" },
        { "(list (vorl/unary-less nil nil) (vorl/unary-less nil '(t)) (vorl/unary-less 'a nil))", "(nil t nil)" },
        { "(vorl/unary-less 'a '(t))", "error: expected a pair" },
        { "(vorl/unary-copy-onto '(a b) '(t))", "(t t t)" },
        { "(list (vorl/unary-product nil '(t) 'r nil) (vorl/unary-product '(t) nil 'r nil))", "((r) (r))" },
        { "(list (vorl/unary-divmod '(t t) '(t) '(t)) (vorl/unary-divmod '(t t) nil nil))",
            "(((t t) nil) ((t t) nil))" },
        { "(vorl/unary-divmod '(t) '(t t) '(t))", "((t) (t))" },
        { "(list (vorl/unary-gcd 'a nil) (vorl/unary-gcd nil '(t t t)) (vorl/unary-gcd '(t t t t t t) '(t t t t)))",
            "(a (t t t) (t t))" },
    });
    // The answer of a cut is the very tail of its first argument.
    EXPECT_EQ(run("(let xs '(t t t) (id (car (vorl/unary-cut xs '(t))) (cdr xs)))"), "t");
}

// Printed labels show the sharing: every count that is built ends in i1's own pair.
TEST_F(BelLibraryTest, NormalisedRealsAndShapes)
{
    // Taking two cdrs drops lit and num and leaves the two ratios. 6 over 4 is divided by 2 and
    // gives counts of 3 and 2, both ending in the pair labelled #1. A zero numerator gives zero
    // over one without a look at the denominator, here the atom x. The ratio shape accepts counts
    // with elements other than t, but refuses a wrong sign, a missing or extra part and a dotted
    // count.
    check({
        { "(id (vorl/canonical-count '(t)) i1)", "t" },
        { "(cdr (cdr (vorl/normalized-real '(t t t t t t) '(t t t t))))", "((+ (t t . #1=(t)) (t . #1)) (+ nil #1))" },
        { "(cdr (cdr (vorl/normalized-real nil 'x)))", "((+ nil #1=(t)) (+ nil #1))" },
        { "(cdr (cdr (vorl/normalized-real '(t t) nil)))", "((+ #1=(t) nil) (+ nil #1))" },
        { "(vorl/canonical-count '(a b c))", "(t t t)" },
        { "(vorl/zero-imaginary '(+ nil x))", "error: expected a pair" },
        { "(map vorl/number-ratio-shape '((+ nil nil) (- (t) (t)) (+ (a) (b c)) (* (t) (t)) (+ (t)) (+ (t) (t) x) "
          "(+ (t . x) (t))))",
            "(t t t nil nil nil nil)" },
        { "(map vorl/number-shape (list #1/2 '(lit num (+ nil (t))) '(lit clo nil x y) nil))", "(t nil nil nil)" },
    });
}

TEST_F(BelLibraryTest, DecimalPrinting)
{
    // The second argument limits the size of the counts: in the cases that print it is as long as
    // the longer of the two, three for 3/2 and four for 2/4. Numbers print as they stand,
    // unreduced and with the sign of -0 kept. A zero denominator, an imaginary part other than
    // zero over one or a count not made of t gives nil.
    check({
        { "(vorl/real-number-text '(lit num (+ (t t t) (t t)) (+ nil (t))) '(nil nil nil))", "\"3/2\"" },
        { "(vorl/real-number-text '(lit num (- nil (t)) (+ nil (t))) '(nil))", "\"-0\"" },
        { "(vorl/real-number-text '(lit num (+ (t t) (t t t t)) (+ nil (t))) '(nil nil nil nil))", "\"2/4\"" },
        { "(vorl/real-number-text #0 nil)", "nil" },
        { "(vorl/real-number-text '(lit num (+ (t) nil) (+ nil (t))) '(nil))", "nil" },
        { "(vorl/real-number-text '(lit num (+ (t) (t)) (+ nil (t t))) '(nil nil))", "nil" },
        { "(vorl/real-number-text '(lit num (* (t) (t)) (+ nil (t))) '(nil))", "nil" },
        { "(vorl/real-number-text '(lit num (+ (a) (t)) (+ nil (t))) '(nil))", "nil" },
        { "(vorl/real-number-text '(lit clo nil x) nil)", "nil" },
        { "(vorl/real-number-text '(lit . x) nil)", "error: expected a pair" },
    });
}

TEST_F(BelLibraryTest, DecimalReading)
{
    // The second argument is the count ten, spelled out in unary. The last cases show that nine,
    // or the number 10 in its list form, is refused.
    auto const word = [](char const* text) {
        return std::string("(vorl/decimal-reader-word \"") + text + "\" '(t t t t t t t t t t))";
    };
    // An answer comes in a list, so that zero, (0), differs from a refusal, nil. The digits
    // without their point count as one whole number: 1.28 gives 128 over 100, reduced to 32/25,
    // while 1.29 would need 129 and is refused. A word without a point, such as -3, is not a
    // decimal here.
    Case const cases[] = {
        { ".5", "(1/2)" }, { "+.5", "(1/2)" }, { "5.", "(5)" }, { "1.25", "(5/4)" }, { "1.28", "(32/25)" },
        { "12.8", "(64/5)" }, { "0.50", "(1/2)" }, { "-0.0", "(0)" }, { "1.29", "nil" }, { "129.0", "nil" },
        { "1.000", "nil" }, { "-3", "nil" }, { "+.", "nil" }, { "-", "nil" }, { "1e2", "nil" }, { "1i", "nil" },
        { "1 .5", "nil" }, { "", "nil" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(run(word(c.input)), c.answer) << c.input;
    // The length of the word has the same limit: 126 zeros and ".5" make 128 characters and are
    // read, and one more zero makes 129.
    std::string const zeros(126, '0');
    EXPECT_EQ(run(word((zeros + ".5").c_str())), "(1/2)");
    EXPECT_EQ(run(word((zeros + "0.5").c_str())), "nil");
    check({
        { "(vorl/decimal-reader-word \"0.5\" '(t t t t t t t t t))", "nil" },
        { "(vorl/decimal-reader-word \"0.5\" #10)", "nil" },
        { "(vorl/decimal-reader-word (join \\1 (join \\. 'x)) '(t t t t t t t t t t))", "nil" },
    });
}

TEST_F(BelLibraryTest, ExactPlanOperations)
{
    // Joins four reader budgets into one larger limit for the cases below. The definition goes
    // into the shared evaluator, so later tests can see it too.
    run_all("(def vorl/test-budget () (append (vorl/repl-host 'reader-budget) (vorl/repl-host 'reader-budget) "
            "(vorl/repl-host 'reader-budget) (vorl/repl-host 'reader-budget)))",
        "budget");
    // The budget bounds the counts that are built: 256 + 256 gives 512, but 300 + 300 is refused
    // with an error. The operation works on the counts and does not look at signs, so -1 and 1 add
    // up to 2, and '- answers 3/4 for 3 and 4 just as '/ does. Comparing zero with zero needs no
    // budget at all.
    check({
        { "(vorl/compiled-real-operation '+ #1/2 #1/3 (vorl/test-budget))", "5/6" },
        { "(vorl/compiled-real-operation '/ #3 #4 (vorl/test-budget))", "3/4" },
        { "(vorl/compiled-real-operation '/ #0 #5 (vorl/test-budget))", "0" },
        { "(vorl/compiled-real-operation '+ #256 #256 (vorl/test-budget))", "512" },
        { "(vorl/compiled-real-operation '+ #300 #300 (vorl/test-budget))", "error: unsupported-compiled-real-operation" },
        { "(vorl/compiled-real-operation '/ #1 #0 (vorl/test-budget))", "error: unsupported-compiled-real-operation" },
        { "(vorl/compiled-real-operation '- #3 #4 (vorl/test-budget))", "3/4" },
        { "(vorl/compiled-real-operation '+ #-1 #1 (vorl/test-budget))", "2" },
        { "(vorl/compiled-real-operation '+ #1 #1 nil)", "error: unsupported-compiled-real-operation" },
        { "(map (fn (op) (vorl/compiled-real-order op #2 #2 (vorl/test-budget))) '(< > <= >=))", "(nil nil t t)" },
        { "(vorl/compiled-real-order '< #1/3 #1/2 (vorl/test-budget))", "t" },
        { "(vorl/compiled-real-order '<= #3/2 #1 (vorl/test-budget))", "nil" },
        { "(vorl/compiled-real-order '< #1/600 #1 (vorl/test-budget))", "error: unsupported-compiled-real-order" },
        { "(list (vorl/compiled-real-order '< #0 #0 nil) (vorl/compiled-real-order '<= #0 #0 nil))", "(nil t)" },
        { "(vorl/compiled-real-operation '+ 'a #1 nil)", "error: expected a pair" },
    });
}

TEST_F(BelLibraryTest, Sampling)
{
    // The widths for the counts 0 to 5 are 1, 1, 1, 2, 2 and 3: the bits needed to number that
    // many values, with one as the least. Zero, 257, a fraction and a symbol are refused as
    // bounds, and a bound of one leaves 0 as the sole draw.
    check({
        { "(vorl/sample-unary-bits nil '(a))", "(a)" },
        { "(vorl/compiled-sample-below '(t) nil)", "(0)" },
        { "(map vorl/binary-sample-width '(nil (t) (t t) (t t t) (t t t t) (t t t t t)))",
            "(#1=(t) #1 #1 (t . #1) (t . #1) (t t . #1))" },
        { "(map vorl/sample-whole (list #0 #257 #1/2 'a))", "(nil nil nil nil)" },
        { "(car (vorl/sample-whole #1))", "0" },
    });
    // Draws stay below the bound.
    for (int i = 0; i < 20; ++i) {
        // The long chain of car and cdr unwraps the answer: out of its list, past lit and num,
        // into the real part and on to the numerator, which must be a shorter count than three.
        EXPECT_EQ(run("(vorl/unary-less (car (cdr (car (cdr (cdr (car (vorl/sample-whole #3))))))) '(t t t))"), "t");
        // Just the shape is checked here, for a bound that is not a power of two.
        EXPECT_EQ(run("(vorl/number-shape (vorl/sample-known-whole '(t t t t t)))"), "t");
    }
}

TEST_F(BelLibraryTest, SortingByKeys)
{
    // After the list come two flags, for descending order and for sorting by length. Keys ignore
    // the sign: -3 and 3 tie and keep their order, and nil counts as zero and comes before both.
    // An empty list is answered before the flags matter.
    check({
        { "(vorl/sort-known-keys nil t t)", "nil" },
        { "(vorl/sort-known-keys (list #3 #1 #2) nil nil)", "(1 2 3)" },
        { "(vorl/sort-known-keys (list #3 #1 #2) t nil)", "(3 2 1)" },
        { "(vorl/sort-known-keys '(\"abc\" \"d\" \"ef\" nil) t t)", "(\"abc\" \"ef\" \"d\" nil)" },
        { "(vorl/sort-known-keys (list #-3 #3 nil) nil nil)", "(nil -3 3)" },
        { "(vorl/sort-known-keys '(a) nil nil)", "error: expected a pair" },
    });
    // Equal keys keep their input order; the items are the input's own.
    EXPECT_EQ(run("(let a #2 (let c #2 (let s (vorl/sort-known-keys (list a #1 c) t nil) "
                  "(list (id (car s) a) (id (car (cdr s)) c)))))"),
        "(t t)");
}

TEST_F(BelLibraryTest, TokensAndTextSets)
{
    // Here too a list around the answer tells an empty result, (nil), from a refusal, nil. An
    // entry is looked up by its cdr, and the search stops at the first match: "a" is found before
    // the dotted tail junk is reached, while "z" runs into it and is refused.
    check({
        { "(list (vorl/tokens-default nil) (vorl/tokens-default \"   \"))", "((nil) (nil))" },
        { "(list (vorl/tokens-default '(\\a . b)) (vorl/tokens-default '(\\a b)) (vorl/tokens-default 'a))",
            "(nil nil nil)" },
        { "(list (vorl/dedup-default nil) (vorl/dedup-default (list \\a #1)))", "((nil) nil)" },
        { "(list (vorl/character-member \\a \"ba\") (vorl/character-member nil '(nil)))", "(t t)" },
        { "(vorl/character-member \\x '(\\a . b))", "error: expected a pair" },
        { "(map (fn (p) (vorl/equal-to-text (car p) (cdr p))) '((\"ab\" . \"ab\") (nil) (\"abc\" . \"ab\") "
          "(\"ab\" . \"abc\") (a . \"a\")))",
            "(t t nil nil nil)" },
        { "(vorl/gets-text-entry \"b\" (list (join #1 \"a\") (join #2 \"b\")))", "((2 . \"b\"))" },
        { "(list (vorl/gets-text-entry \"z\" '((a . \"a\"))) (vorl/gets-text-entry \"z\" '(x)))", "((nil) nil)" },
        { "(list (vorl/gets-text-entry \"a\" '((a . \"a\") . junk)) (vorl/gets-text-entry \"z\" '((a . \"a\") . junk)))",
            "(((a . \"a\")) nil)" },
        { "(list (vorl/gets-text \"a\" '((x . \"a\")) '=) (vorl/gets-text '(\\a b) nil) (vorl/gets-text nil '((x))))",
            "(nil nil ((x)))" },
        { "(map vorl/simple-reader-text '(\"(foo [Bar] 'x_y)\" nil \"a1\" \"a-b\" a))", "(t t nil nil nil)" },
    });
    // The same list is passed twice, as the start of both walks. An atom or a dotted end counts as
    // finite, and a list that is its own tail gives nil.
    check({
        { "(map (fn (x) (vorl/finite-spine x x)) '(nil a (a b c) (a b . c)))", "(t t t t)" },
        { "(let x (list 'a) (do (xdr x x) (vorl/finite-spine x x)))", "nil" },
    });
}

TEST_F(BelLibraryTest, HostArithmetic)
{
    // Sums are reduced, so 1/20 + 19/20 gives 1, but a lone minus just turns the sign and leaves
    // 2/4 as it is. Comparisons answer (t) or (nil) and keep plain nil for arguments they do not
    // handle, such as 1/2. With a single argument there is nothing to compare, so even the symbol
    // a gives (t).
    check({
        { "(+)", "0" },
        { "(+ #1/2 #1/3)", "5/6" },
        { "(+ #1/20 #19/20)", "1" },
        { "(- #10 #1 #2)", "7" },
        { "(- #1/2 #1/2)", "0" },
        { "(- #2/4)", "-2/4" },
        { "(* #2/3 #3/2)", "1" },
        { "(* #-1 #0)", "0" },
        { "(/ #2/4)", "1/2" },
        { "(/ #1 #2 #3)", "1/6" },
        { "(/ #1 #0)", "error: vorl/inexact-real" },
        { "(+ #1 'a)", "error: vorl/inexact-real" },
        { "(+ #1 '(lit num (+ nil (t)) (+ (t) (t))))", "error: vorl/inexact-real" },
        { "(list (inc #-1) (dec #0))", "(0 -1)" },
        { "(list (vorl/whole-lt #1 #2 #3) (vorl/whole-lt #1 #1) (vorl/whole-lt 'a) (vorl/whole-lt #1 #1/2))",
            "((t) (nil) (t) nil)" },
        { "(list (vorl/whole-gt #3 #2) (vorl/whole-ge #3 #3 #2) (vorl/whole-le #1 #1 #2) (vorl/whole-le #2 #1))",
            "((t) (t) (t) (nil))" },
        { "(map vorl/whole-predicate (list #0 #3 #-3 #1/2 'a))", "((t) (t) nil nil nil)" },
        { "(map vorl/positive-predicate (list #0 #3 #-3))", "((nil) (t) nil)" },
    });
}

// Random inputs for the compiled sort and text sets, each answered by the
// native function and by the interpreted definition. Fixed seeds keep runs
// repeatable.
class RandomValues {
public:
    // The same seed gives the same stream, but each draw moves it on: a draw added to a test
    // changes all the values after it.
    explicit RandomValues(unsigned seed)
        : m_random(seed)
    {
    }

    // A number from 0 to n - 1, both included. The bound n must be at least one, because n - 1
    // wraps round for zero.
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
    bool one_in(size_t n) { return below(n) == 0; }

    // Characters of every kind the definitions tell apart: token white space,
    // other Unicode white space, the simple reader's alphabet and the rest.
    Value character()
    {
        // The letters a and b, the space and the newline are listed twice, so that repeated
        // characters and token breaks turn up often even in short texts.
        static char32_t const pool[] = { U'a', U'b', U'c', U'Z', U'_', U'(', U')', U'[', U']', U'\'', U' ', U'\n', U'\t',
            U'\r', U'1', U'-', U'.', U'\u00E9', U'a', U'b', U' ', U'\n' };
        // Every other Unicode white space character, none of them token white space.
        static char32_t const spaces[] = { U'\v', U'\f', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u2001', U'\u2002',
            U'\u2003', U'\u2004', U'\u2005', U'\u2006', U'\u2007', U'\u2008', U'\u2009', U'\u200A', U'\u2028', U'\u2029',
            U'\u202F', U'\u205F', U'\u3000' };
        // One character in four comes from the other white space, which must not split tokens
        // although Unicode calls it space.
        if (one_in(4))
            return Value::character(spaces[below(std::size(spaces))]);
        return Value::character(pool[below(std::size(pool))]);
    }

    // A text of up to [length] elements; sometimes one element is not a
    // character, or the spine ends in an atom.
    Value text(size_t length, bool malformed)
    {
        std::vector<Value> items;
        size_t const count = below(length + 1);
        // The chance is taken for each element separately, so a malformed text may hold several
        // strays or none.
        for (size_t i = 0; i < count; ++i)
            items.push_back(malformed && one_in(12) ? stray() : character());
        Value tail = malformed && one_in(8) ? (one_in(3) ? stray() : value::symbol("end")) : Value();
        return Value::list(std::move(items), std::move(tail));
    }

    // Values the type tests tell apart: the host closures and primitives given
    // by [use_hosts] count as pairs, and taking one apart fails.
    Value stray()
    {
        // Until use_hosts has supplied some values there are three choices and the default branch,
        // which indexes m_hosts, cannot be reached.
        switch (below(m_hosts.empty() ? 3 : 4)) {
        case 0: return value::symbol("x");
        case 1: return Value();
        case 2: return Value::list({ value::symbol("lit"), value::symbol("num") });
        default: return m_hosts[below(m_hosts.size())];
        }
    }

    void use_hosts(std::vector<Value> hosts) { m_hosts = std::move(hosts); }

    // Sets the last cdr of [items] to one of its own pairs; answers the last
    // pair, whose cdr the caller resets to break the cycle.
    static Value make_circular(Value const& items, size_t back)
    {
        // The list must have at least one pair, since an empty one has no last pair to change. The
        // index wraps round: with three pairs and back 7 the last cdr is set to the second pair,
        // so the cycle need not include the start.
        std::vector<Value> pairs;
        for (Value at = items; at.is_pair(); at = at.cdr())
            pairs.push_back(at);
        pairs.back().as_pair().set_cdr(pairs[back % pairs.size()]);
        return pairs.back();
    }

    // The whole number [n], or with [varied] sometimes its negative or n/2.
    Value number(size_t n, bool varied)
    {
        // Writes n as a list of n symbols t. Nothing is reduced, so with varied set the value may
        // be 2 over 2, and the sign may be minus even for zero.
        std::vector<Value> ts(n, value::symbol("t"));
        Value one = Value::list({ value::symbol("t") });
        Value sign = value::symbol(varied && one_in(4) ? "-" : "+");
        Value denominator = varied && one_in(4) ? Value::list({ value::symbol("t"), value::symbol("t") }) : one;
        return Value::list({ value::symbol("lit"), value::symbol("num"),
            Value::list({ sign, Value::list(std::move(ts)), denominator }),
            Value::list({ value::symbol("+"), Value(), one }) });
    }

private:
    // The generator's own sequence is fixed by the standard, but the mapping done by
    // uniform_int_distribution may differ between standard libraries.
    std::mt19937 m_random;
    std::vector<Value> m_hosts;
};

TEST_F(BelLibraryTest, CompiledTextSetsAnswerAsTheDefinitions)
{
    using namespace compiled::reader;
    // The alphabet of vorl/simple-reader-text, taken from its body as attachment takes it.
    std::vector<Value> literals(compiled::LITERAL_SLOT_COUNT);
    // No rows are attached in this evaluator, so the literal that the native simple-reader test
    // reads has to be taken from the definition and put into its slot by hand.
    Value at = evaluator->globals().find("vorl/simple-reader-text")->as_closure().body;
    // Follows the path one step at a time, a for car and any other letter for cdr. The new value
    // is copied before it is assigned, because the reference from car or cdr points into a pair
    // that at itself may be keeping alive. The path depends on the shape of the definition's body.
    for (char step : std::string_view("dddaddaddadda"))
        at = step == 'a' ? Value(at.car()) : Value(at.cdr());
    literals[compiled::lit::simple_reader_characters] = at;
    // Must come before the first native call below, which would otherwise find the slot empty.
    evaluator->set_literals(std::move(literals));

    RandomValues random(17);
    // One primitive and one closure, so that strays include both kinds of host value that count as
    // pairs but cannot be taken apart.
    random.use_hosts({ *evaluator->globals().find("car"), *evaluator->globals().find("vorl/token-whitespace") });
    auto same = [](std::string const& native, std::string const& definition, std::string const& what) {
        EXPECT_EQ(native, definition) << what;
    };
    for (int round = 0; round < 300; ++round) {
        Value const text = random.text(12, true);
        // In about a third of the rounds both names hold the same text, so that the comparison of
        // two texts also meets equal ones; unrelated random texts would seldom match.
        Value const other = random.one_in(3) ? text : random.text(12, true);
        // Together with words this serves as the state of a tokenizer part of the way through: the
        // letters gathered so far, possibly malformed, and the tokens already finished.
        Value const letters = random.text(3, true);
        Value const words = Value::list({ random.text(3, false) });
        std::string const shown = print(text) + " / " + print(other);
        same(printed(entry_tokens_default(*evaluator, std::array { text })),
            printed(interpreted("vorl/tokens-default", { text })), "tokens " + shown);
        same(printed(entry_dedup_default(*evaluator, std::array { text })),
            printed(interpreted("vorl/dedup-default", { text })), "dedup " + shown);
        same(printed(vorl_tokenize_characters(*evaluator, std::array { text, letters, words })),
            printed(interpreted("vorl/tokenize-characters", { text, letters, words })), "tokenize " + shown);
        same(printed(vorl_dedup_characters(*evaluator, std::array { text, letters })),
            printed(interpreted("vorl/dedup-characters", { text, letters })), "dedup-characters " + shown);
        same(printed(vorl_finish_token(std::array { letters, words })),
            printed(interpreted("vorl/finish-token", { letters, words })), "finish " + print(letters));
        same(printed(vorl_simple_reader_text(*evaluator, std::array { text })),
            printed(interpreted("vorl/simple-reader-text", { text })), "simple " + shown);
        same(printed(vorl_equal_to_text(*evaluator, std::array { text, other })),
            printed(interpreted("vorl/equal-to-text", { text, other })), "equal " + shown);
        // One round in five tries something other than a character, for which the native tests
        // have to agree with the definitions as well.
        Value const c = random.one_in(5) ? random.stray() : random.character();
        same(printed(vorl_character_member(std::array { c, text })),
            printed(interpreted("vorl/character-member", { c, text })), "member " + shown);
        same(printed(vorl_token_whitespace(std::array { c })), printed(interpreted("vorl/token-whitespace", { c })),
            "white " + print(c));
        // The middle entry is sometimes an atom and the list sometimes ends in one, placed after
        // the first entry so that a match may come before the malformed part is reached.
        Value const entries = Value::list({ Value::pair(value::symbol("a"), random.text(4, false)),
                                              random.one_in(4) ? value::symbol("junk") : Value::pair(value::symbol("b"), other),
                                              Value::pair(value::symbol("c"), text) },
            random.one_in(5) ? value::symbol("end") : Value());
        // Both answers are kept, since the objects inside them are compared once their printed
        // forms have been.
        auto native = entry_gets_text_entry(*evaluator, std::array { other, entries });
        auto definition = interpreted("vorl/gets-text-entry", { other, entries });
        same(printed(native), printed(definition), "gets " + shown);
        // An entry found is the very entry of the list.
        if (native.kind == machine::NativeOutcome::Kind::Continue && native.step.value.is_pair() && !definition.is_error()) {
            // Printed text cannot tell an entry from its copy. The condition above makes sure that
            // both sides hold an answer before it is opened.
            EXPECT_TRUE(value::identical(native.step.value.car(), definition.value().car()));
        }
    }
    // Cycles: the tests before the walks answer nil, and finite spines answer t.
    for (int round = 0; round < 40; ++round) {
        Value const text = random.text(8, false);
        // Even rounds close the list into a cycle if it has a pair to close; odd rounds and empty
        // texts stay finite and check the opposite answer.
        bool const cyclic = text.is_pair() && round % 2 == 0;
        Value const last = cyclic ? RandomValues::make_circular(text, random.below(8)) : Value();
        same(printed(vorl_finite_spine(std::array { text, text })), printed(interpreted("vorl/finite-spine", { text, text })),
            "finite");
        same(printed(entry_tokens_default(*evaluator, std::array { text })),
            printed(interpreted("vorl/tokens-default", { text })), "tokens of a cycle");
        same(printed(entry_dedup_default(*evaluator, std::array { text })),
            printed(interpreted("vorl/dedup-default", { text })), "dedup of a cycle");
        if (cyclic) {
            // Agreement alone would also hold if both sides were wrong, so the answer for a cycle
            // is stated outright.
            EXPECT_TRUE(MUST(vorl_finite_spine(std::array { text, text })).is_nil());
            // Opens the cycle again before the round ends, so that its pairs can be freed.
            last.as_pair().set_cdr(Value());
        }
    }
}

TEST_F(BelLibraryTest, CompiledSortAnswersAsTheDefinitions)
{
    using namespace compiled::reader;
    // A separate seed and a set of host values that suits sorting: the closure here is the
    // function that makes the keys.
    RandomValues random(29);
    random.use_hosts({ *evaluator->globals().find("car"), *evaluator->globals().find("vorl/sort-key") });
    Value const t = value::symbol("t");
    for (int round = 0; round < 120; ++round) {
        // Every third round sorts texts by length and the others sort numbers. Lengths and counts
        // are small on purpose, so that many keys tie and the order among equals is put to the
        // test. Negative numbers and halves come in when the round leaves 1 on division by 4.
        bool const by_length = round % 3 == 0;
        std::vector<Value> items;
        size_t const count = random.below(9);
        for (size_t i = 0; i < count; ++i)
            items.push_back(by_length ? random.text(4, false) : random.number(random.below(4), round % 4 == 1));
        if (round % 10 == 9) // an item that cannot be keyed, or one keyed as zero
            items.push_back(random.one_in(3) ? value::symbol("a") : random.stray());
        // The native sort and the definition both get this one list, in both directions, so
        // neither of them may change it.
        Value const list = Value::list(items);
        for (Value descending : { Value(), t }) {
            Value const flag = by_length ? t : Value();
            auto native = entry_sort_known_keys(*evaluator, std::array { list, descending, flag });
            auto definition = interpreted("vorl/sort-known-keys", { list, descending, flag });
            // This has to stop the test and not just report: the steps below open the native
            // answer, which a decline or a failure does not provide.
            ASSERT_EQ(printed(native), printed(definition)) << print(list) << (descending.is_nil() ? " up" : " down");
            // When the definition raises an error the printed messages have already been compared
            // and there is no list to walk.
            if (definition.is_error())
                continue;
            // The same items, the very objects, in the same order.
            Value a = native.step.value;
            // Walks both lists side by side. Two equal numbers print alike whichever comes first,
            // so the identity of the items is what shows that ties kept the same order.
            Value b = definition.value();
            for (; a.is_pair() && b.is_pair(); a = a.cdr(), b = b.cdr())
                EXPECT_TRUE(value::identical(a.car(), b.car())) << print(list);
        }
    }
    // The helpers alone, with malformed arguments too.
    Value const ordered = Value::list({ Value::pair(Value::list({ t }), value::symbol("a")),
        Value::pair(Value::list({ t, t }), value::symbol("b")) });
    // Empty, atomic, dotted and wrongly filled lists next to one well-formed list of pairs of key
    // and item, whose keys are the counts one and two.
    Value const odd[] = { Value(), value::symbol("x"), Value::list({ t }), Value::list({ t }, value::symbol("x")), ordered,
        Value::pair(Value::list({ t }), value::symbol("y")), Value::list({ value::symbol("x") }) };
    // Each value is tried in both argument positions, 49 combinations in all, so a helper also
    // meets a good argument beside a bad one.
    for (auto const& a : odd) {
        for (auto const& b : odd) {
            std::string const shown = print(a) + " " + print(b);
            EXPECT_EQ(printed(vorl_sort_length_count(std::array { a, b })),
                printed(interpreted("vorl/sort-length-count", { a, b }))) << shown;
            EXPECT_EQ(printed(vorl_sort_key(std::array { a, b })), printed(interpreted("vorl/sort-key", { a, b }))) << shown;
            // Takes a single argument, so the inner loop repeats the same comparison for each b.
            EXPECT_EQ(printed(vorl_sort_values(std::array { a })), printed(interpreted("vorl/sort-values", { a }))) << shown;
            for (Value descending : { Value(), t })
                EXPECT_EQ(printed(vorl_sort_insert_key(std::array { a, b, descending })),
                    printed(interpreted("vorl/sort-insert-key", { a, b, descending }))) << shown;
            // Both flags stay nil here; the rounds above reach the other settings through the full
            // sort.
            EXPECT_EQ(printed(vorl_sort_keyed(std::array { a, b, Value(), Value() })),
                printed(interpreted("vorl/sort-keyed", { a, b, Value(), Value() }))) << shown;
        }
    }
}

} // namespace
