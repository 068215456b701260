// The host replacements of the arithmetic, nth, drop and parsenum against the
// library's Bel definitions, in the command-line library evaluator. The reference calls the
// library closure through a new head cell, which the host does not know, so
// the definition runs; the served call is the library function itself, which
// the host answers while the replacement does. Both must print alike, and
// where the replacement answers directly (V, or (V) for a replacement of
// another name), V prints as the definition's answer too. Inputs are a table of cases and short random words.
#include "library_fixture.h"
#include "plan_fixture.h"

#include "document/reading.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vorl;
using testing_support::fresh_library;
using testing_support::library;

namespace {

std::string printed(Result<Value> value, evaluator::Evaluator& evaluator = library())
{
    if (value.is_error())
        return "error: " + value.error().message;
    auto text = evaluator.format_value(value.release_value());
    return text.is_error() ? "print error: " + text.error().message : text.value();
}

Result<Value> evaluate(std::string const& text, evaluator::Evaluator& evaluator = library())
{
    Value form = TRY(document::read_one(evaluator, text));
    return evaluator.evaluate_bel(std::move(form));
}

struct Tally {
    size_t answered = 0;
    size_t declined = 0;
};

// (FUNCTION ARGUMENTS...) served by the host and run by the definition give
// the same printed answer; the host replacement [host], called directly,
// answers V (or (V) when [wrapped]) with V printing alike, or declines (fails,
// or answers nil when [wrapped]). [arguments] are Bel expressions.
void expect_same(std::string_view function, std::string_view host, std::vector<std::string> const& arguments, Tally& tally,
    bool wrapped = true, evaluator::Evaluator& evaluator = library())
{
    std::string joined;
    for (auto const& argument : arguments)
        joined += " " + argument;
    std::string const reference = printed(evaluate("((join (car " + std::string(function) + ") (cdr " + std::string(function) + "))" + joined + ")", evaluator), evaluator);
    std::string const served = printed(evaluate("(" + std::string(function) + joined + ")", evaluator), evaluator);
    std::string const shown = "(" + std::string(function) + joined + ")";
    EXPECT_EQ(served, reference) << shown;

    std::vector<Value> values;
    for (auto const& argument : arguments) {
        auto value = evaluate(argument, evaluator);
        ASSERT_FALSE(value.is_error()) << argument;
        values.push_back(value.release_value());
    }
    auto direct = evaluator.runtime_call(host, std::move(values));
    if (direct.is_error() || (wrapped && direct.value().is_nil())) {
        ++tally.declined;
        return;
    }
    ++tally.answered;
    if (!wrapped) {
        EXPECT_EQ(printed(direct.release_value(), evaluator), reference) << shown << " answered directly";
        return;
    }
    ASSERT_TRUE(direct.value().is_pair()) << shown;
    EXPECT_TRUE(direct.value().cdr().is_nil()) << shown;
    EXPECT_EQ(printed(direct.value().car(), evaluator), reference) << shown << " answered directly";
}

std::string quoted(std::string const& word) { return "\"" + word + "\""; }

} // namespace

TEST(NumberReplacements, IndexAndDropAnswerAsTheirDefinitions)
{
    Tally tally;
    std::vector<std::string> const lists { "nil", "'(a)", "'(a b c)", "'(a b . c)", "'(a . b)", "\"abcdefgh\"", "'x",
        "'((a) (b c) nil d e f g h i j k l m n o p q r s t u v w x y z)" };
    std::vector<std::string> const indexes { "0", "1", "2", "3", "4", "9", "25", "26", "27", "-1", "1/2", "2.0", "'a", "\\c" };
    for (auto const& xs : lists) {
        for (auto const& n : indexes) {
            expect_same("nth", "vorl/whole-index", { n, xs }, tally);
            expect_same("drop", "vorl/whole-drop", { n, xs }, tally);
        }
    }
    // The answers are the list's own cells.
    for (auto const* form : { "(let xs '(a (b) c) (id (nth 2 xs) (car (cdr xs))))", "(let xs '(a b c) (id (drop 1 xs) (cdr xs)))",
             "(let xs '(a b) (id (drop 0 xs) xs))" })
        EXPECT_EQ(printed(evaluate(form)), "t") << form;
    EXPECT_GT(tally.answered, tally.declined / 2) << "the replacements answer the common cases";
}

// A place reached through nth is the list's own cell.
TEST(NumberReplacements, IndexStillLocatesItsPlace)
{
    EXPECT_EQ(printed(evaluate("(let xs (list 'a 'b 'c) (set (nth 2 xs) 'x) xs)")), "(a x c)");
}

TEST(NumberReplacements, NumberWordsAnswerAsTheDefinition)
{
    Tally tally;
    std::vector<std::pair<std::string, std::string>> cases {
        { "0", "i10" }, { "7", "i10" }, { "-7", "i10" }, { "+0", "i10" }, { "-0", "i10" }, { "1.5", "i10" }, { "-.25", "i10" },
        { "5.", "i10" }, { ".", "i10" }, { "+.", "i10" }, { "-", "i10" }, { "+", "i10" }, { "", "i10" }, { "12/8", "i10" },
        { "-12/8", "i10" }, { "0/3", "i10" }, { "-0/3", "i10" }, { "1/0", "i10" }, { "1/", "i10" }, { "/2", "i10" },
        { "1.5/2", "i10" }, { "1.2.3", "i10" }, { "1/2/3", "i10" }, { "+3i", "i10" }, { "i", "i10" }, { "+i", "i10" },
        { "1+2i", "i10" }, { "abc", "i10" }, { "1a", "i10" }, { "1 2", "i10" }, { "ff", "i16" }, { "-a.8", "i16" },
        { "F", "i16" }, { "101", "i2" }, { "102", "i2" }, { "-1.1", "i2" }, { "21", "'(t t t)" }, { "12", "'(t)" },
        { "12", "'(a b c d e f g h i j)" }, { "g", "'(t t t t t t t t t t t t t t t t t)" },
        { "12", "'(t t t t t t t t t t t t t t t t t)" },
    };
    std::mt19937 random(1717);
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    std::string const alphabet = "0123456789abcdef+-./i x";
    for (size_t i = 0; i < 40; ++i) {
        char const* base = below(3) == 0 ? "i16" : below(2) == 0 ? "i2" : "i10";
        size_t const length = below(std::string_view(base) == "i16" ? 4 : 5);
        std::string word;
        for (size_t j = 0; j < length; ++j)
            word += below(2) == 0 ? char('0' + below(3)) : alphabet[below(alphabet.size())];
        cases.emplace_back(word, base);
    }
    for (auto const& [word, base] : cases)
        expect_same("parsenum", "vorl/binary-number-word", { quoted(word), base }, tally);
    EXPECT_GT(tally.answered, tally.declined / 2) << "the replacement answers the common cases";
}

TEST(NumberReplacements, ArithmeticAnswersAsItsDefinition)
{
    struct Function {
        char const* name;
        char const* host;
        bool wrapped;
        size_t most_arguments;
    };
    Function const functions[] = {
        { "+", "+", false, 3 }, { "-", "-", false, 3 }, { "*", "*", false, 3 }, { "/", "/", false, 3 },
        { "inc", "inc", false, 1 }, { "dec", "dec", false, 1 }, { "<", "vorl/whole-lt", true, 3 },
        { ">", "vorl/whole-gt", true, 3 }, { "<=", "vorl/whole-le", true, 3 }, { ">=", "vorl/whole-ge", true, 3 },
        { "int", "vorl/whole-predicate", true, 1 }, { "pint", "vorl/positive-predicate", true, 1 },
    };
    std::mt19937 random(1701);
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    auto number = [&]() -> std::string {
        switch (below(10)) {
        case 0:
            return std::to_string(below(9)) + "/" + std::to_string(1 + below(6));
        case 1:
            return "-" + std::to_string(below(13));
        case 2:
            return std::vector<std::string> { "'a", "\\c", "\"12\"", "1+2i", "-1/2", "0", "1" }[below(7)];
        default:
            return std::to_string(below(13));
        }
    };
    Tally tally;
    for (size_t i = 0; i < 80; ++i) {
        Function const& f = functions[below(std::size(functions))];
        size_t const count = f.most_arguments == 1 ? 1 : below(f.most_arguments + 1);
        std::vector<std::string> arguments;
        for (size_t j = 0; j < count; ++j)
            arguments.push_back(number());
        expect_same(f.name, f.host, arguments, tally, f.wrapped);
    }
    EXPECT_GT(tally.answered, tally.declined) << "the host answers the common cases";
}

namespace {

struct Comparison {
    char const* name;
    char const* host;
};

constexpr Comparison COMPARISONS[] = {
    { "<", "vorl/whole-lt" }, { ">", "vorl/whole-gt" }, { "<=", "vorl/whole-le" }, { ">=", "vorl/whole-ge" },
};

// Arguments for the character comparisons: mostly characters of chars (white
// space, ASCII, Latin-1), sometimes one chars lacks, a string, a number, a
// symbol or nil.
class ComparisonArguments {
public:
    explicit ComparisonArguments(unsigned seed)
        : m_random(seed)
    {
    }

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

    std::string character()
    {
        static char const* const known[] = { "\\a", "\\b", "\\z", "\\A", "\\Z", "\\0", "\\9", "\\sp", "\\lf", "\\tab",
            "\\cr", "\\bel", "\\~", "\\(", "\\\\", "\\é", "\\ÿ", "\\À", "\\¡" };
        return known[below(std::size(known))];
    }

    std::string argument()
    {
        switch (below(16)) {
        case 0:
            return below(2) == 0 ? "\\€" : "\\ā";
        case 1: {
            std::string text = "\"";
            for (size_t n = below(4); n > 0; --n)
                text += std::vector<std::string> { "a", "b", "é" }[below(3)];
            return text + "\"";
        }
        case 2:
            return std::vector<std::string> { "1", "1/2", "'a", "nil", "'(a)" }[below(5)];
        default:
            return character();
        }
    }

    std::vector<std::string> arguments()
    {
        std::vector<std::string> made;
        for (size_t n = below(5); n > 0; --n)
            made.push_back(argument());
        return made;
    }

private:
    std::mt19937 m_random;
};

} // namespace

// Characters compare by the bits chars gives them; mixed or unknown ones
// fail as the definition fails, and a walk that stops early never reaches
// the argument it would fail on.
TEST(NumberReplacements, CharacterComparisonsAnswerAsTheirDefinitions)
{
    Tally tally;
    std::vector<std::vector<std::string>> const cases {
        { "\\a", "\\b" }, { "\\b", "\\a" }, { "\\a", "\\a" }, { "\\a", "\\a", "\\b" }, { "\\Z", "\\a" }, { "\\z", "\\é" },
        { "\\ÿ", "\\é" }, { "\\sp", "\\tab" }, { "\\bel", "\\lf", "\\cr", "\\sp" }, { "\\b", "\\a", "\\€" },
        { "\\a", "\\b", "\\€" }, { "\\a", "\\€" }, { "\\€", "\\€" }, { "\\a", "1" }, { "\\a", "\"a\"" }, { "\\a", "nil" },
        { "\\a", "'a" }, { "\\a" }, { "\\€" },
    };
    for (auto const& arguments : cases) {
        for (auto const& comparison : COMPARISONS)
            expect_same(comparison.name, comparison.host, arguments, tally);
    }
    ComparisonArguments random(2207);
    for (size_t i = 0; i < 120; ++i) {
        auto arguments = random.arguments();
        if (!arguments.empty() && random.below(2) == 0)
            arguments.front() = random.character();
        auto const& comparison = COMPARISONS[random.below(std::size(COMPARISONS))];
        expect_same(comparison.name, comparison.host, arguments, tally);
    }
    EXPECT_GT(tally.answered, tally.declined) << "the host answers the common cases";
}

// The service answers only while globe binds what the library bound: the
// table, comfns and every definition the comparison of characters runs. A
// new table is honoured by the definition. (The table's own pairs are library
// data: changing one turns every acceleration off.)
TEST(NumberReplacements, CharacterComparisonsFollowTheLibrarysTable)
{
    auto evaluator = fresh_library();
    auto const& expected = evaluator->library().library_guard.expected;
    for (std::string_view name : { "chars", "comfns", "bin<", "pairwise", "vorl/char-bits", "vorl/bits-less", "get" })
        EXPECT_TRUE(expected.contains(name)) << name << " is guarded";

    Tally tally;
    auto compare_all = [&] {
        for (auto const& comparison : COMPARISONS) {
            expect_same(comparison.name, comparison.host, { "\\a", "\\b" }, tally, true, *evaluator);
            expect_same(comparison.name, comparison.host, { "\\b", "\\a", "\\c" }, tally, true, *evaluator);
        }
    };
    compare_all();
    EXPECT_EQ(printed(evaluate("(set chars (list (cons \\b \"0\") (cons \\a \"1\") (cons \\c \"00\")))", *evaluator), *evaluator),
        "(\"b0\" \"a1\" \"c00\")");
    EXPECT_EQ(printed(evaluate("(list (< \\b \\c) (< \\c \\a) (eif e (< \\a \\d) e))", *evaluator), *evaluator), "(t t unknown)");
    compare_all();
}

// The same comparisons against an evaluator restored with
// VORL_AOT_DISABLE, where every definition is interpreted: few forms, as
// each interpreted comparison takes most of a second. Not built under the
// sanitizers, where that is more than a minute and the tests above already
// run the served side.
#if !defined(__SANITIZE_ADDRESS__)
TEST(NumberReplacements, CharacterComparisonsAnswerAsWithoutTheCompiledLibrary)
{
    size_t const forms = 6;
    auto compiled = fresh_library();
    auto interpreted = fresh_library(true);
    ComparisonArguments random(2209);
    std::vector<std::string> texts { "(list (< \\a \\b \\c) (> \\é \\z) (<= \\a \\a \\b) (>= \\~ \\a \\a))",
        "(list (< \"ab\" \"aé\") (< \\b \\a \\€) (eif e (< \\a \\€) e) (eif e (>= \\a 1) e))" };
    while (texts.size() < forms) {
        auto const& comparison = COMPARISONS[random.below(std::size(COMPARISONS))];
        std::string text = std::string("(eif e (") + comparison.name + " " + random.character();
        for (auto const& argument : random.arguments())
            text += " " + argument;
        texts.push_back(text + ") (list 'error e))");
    }
    for (auto const& text : texts) {
        std::string const served = printed(evaluate(text, *compiled), *compiled);
        ::setenv("VORL_AOT_DISABLE", "1", 1);
        std::string const reference = printed(evaluate(text, *interpreted), *interpreted);
        ::unsetenv("VORL_AOT_DISABLE");
        EXPECT_EQ(served, reference) << text;
    }
}
#endif
