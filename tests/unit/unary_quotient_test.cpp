// The host replacement of i/ against the library's definition. The reference
// runs inside a dynamic binding, under which the host serves no library call,
// so the definition runs every step. Each answer is printed in one list with
// the arguments and i1, so the labels show what it shares with them: the
// remainder is the dividend's own tail and a quotient starts from i1's own
// pair.
#include "library_fixture.h"
#include "plan_fixture.h"

#include "document/reading.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vorl;
using testing_support::fresh_library;
using testing_support::evaluate;
using testing_support::evaluated;
using testing_support::library;
using testing_support::printed;

namespace {

// "(let (x y q) (list X Y Q) (list (i/ x y[ q]) x y q i1))".
std::string division(std::string const& x, std::string const& y, std::string const& q)
{
    return "(let (x y q) (list " + x + " " + y + " " + (q.empty() ? "nil" : q) + ") (list (i/ x y" + (q.empty() ? "" : " q")
        + ") x y q i1))";
}

std::string unserved(std::string const& form) { return "(dyn vorl-unserved t " + form + ")"; }

struct Tally {
    size_t answered = 0;
    size_t declined = 0;
};

// The division served and run by the definition print alike; the host's i/
// called directly fails (declines) or answers what the definition answers.
void expect_same(std::string const& x, std::string const& y, std::string const& q, Tally& tally)
{
    auto& evaluator = library();
    std::string const form = division(x, y, q);
    std::string const reference = evaluated(unserved(form), evaluator);
    EXPECT_EQ(evaluated(form, evaluator), reference) << form;

    std::vector<Value> values;
    for (auto const& argument : { x, y, q.empty() ? std::string("nil") : q })
        values.push_back(MUST(evaluate(argument, evaluator)));
    std::vector<Value> arguments(values.begin(), values.begin() + (q.empty() ? 2 : 3));
    auto direct = evaluator.runtime_call("i/", std::move(arguments));
    if (direct.is_error()) {
        ++tally.declined;
        return;
    }
    ++tally.answered;
    Value shown = Value::list({ direct.release_value(), values[0], values[1], values[2], MUST(evaluate("i1", evaluator)) });
    EXPECT_EQ(printed(shown, evaluator), reference) << form << " answered directly";
}

} // namespace

TEST(UnaryQuotient, TheLibrarysFunctionIsServed)
{
    EXPECT_TRUE(testing_support::served_by("i/", "i/"));
}

TEST(UnaryQuotient, AnswersAsTheDefinitionSharingIncluded)
{
    struct Case {
        char const* x;
        char const* y;
        char const* q;
    };
    // Counts, lists of other elements, a quotient to build on (an atom too),
    // dotted and cyclic lists, an atom, and an empty dividend whatever the
    // divisor.
    std::vector<Case> cases {
        { "nil", "'(t t)", "" }, { "nil", "nil", "" }, { "nil", "'a", "'(t)" }, { "'(t)", "'(t t)", "" },
        { "'(t t)", "'(t t)", "" }, { "'(t t t t t t t)", "'(t t)", "" }, { "'(t t t t t t)", "'(t t t)", "" },
        { "'(t t t t t)", "'(t)", "" }, { "'(t t t)", "'(t)", "'(t t)" }, { "'(t t t)", "'(t t)", "'z" },
        { "'(t t t)", "'(t t t t)", "'(t)" }, { "\"abcdefg\"", "\"xy\"", "" }, { "'(a nil b)", "'(nil)", "" },
        { "(cadr (car (cddr 1234)))", "i10", "" }, { "(cadr (car (cddr 1234)))", "i16", "nil" },
        { "'(t t . a)", "'(t)", "" }, { "'(t . a)", "'(t t)", "" }, { "'(t t t)", "'(t . b)", "" },
        { "'(t t t)", "'a", "" }, { "'a", "'(t)", "" }, { "'(t t)", "(let c (list t) (xdr c c) c)", "" },
        { "'(t t t)", "'(t t)", "(list t)" },
    };
    std::mt19937 random(3301);
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    std::vector<std::string> made;
    auto count = [&](size_t cells) {
        std::string text = "'(";
        for (size_t i = 0; i < cells; ++i)
            text += i == 0 ? "t" : below(8) == 0 ? " a" : " t";
        return cells == 0 ? std::string("nil") : text + (below(10) == 0 ? " . d)" : ")");
    };
    for (size_t i = 0; i < 60; ++i) {
        made.push_back(count(below(40)));
        made.push_back(count(1 + below(7)));
        made.push_back(below(3) == 0 ? count(below(4)) : "");
    }
    for (size_t i = 0; i + 2 < made.size(); i += 3)
        cases.push_back({ made[i].c_str(), made[i + 1].c_str(), made[i + 2].c_str() });

    Tally tally;
    for (auto const& c : cases)
        expect_same(c.x, c.y, c.q, tally);
    EXPECT_GT(tally.answered, 4 * tally.declined) << "the host answers the common cases";
}

// Where the definition never ends the host declines too: an empty divisor,
// a cyclic dividend.
TEST(UnaryQuotient, DeclinesWhereTheDefinitionNeverEnds)
{
    auto& evaluator = library();
    for (char const* dividend : { "'(t t)", "(let c (list t t) (xdr (cdr c) c) c)" }) {
        std::vector<Value> arguments { MUST(evaluate(dividend, evaluator)), MUST(evaluate(std::string(dividend).starts_with("'") ? "nil" : "'(t)", evaluator)) };
        EXPECT_TRUE(evaluator.runtime_call("i/", std::move(arguments)).is_error()) << dividend;
    }
}

// The host serves only the library's meaning: a new i1 or i< in globe, or a
// dynamic binding of i<, is honoured by the definition; a local i< at the
// call site changes nothing, either way.
TEST(UnaryQuotient, FollowsChangesToWhatTheDefinitionReads)
{
    auto evaluator = fresh_library();
    struct Case {
        char const* form;
        char const* expected;
    };
    Case const cases[] = {
        { "(let i< (fn (x y) t) (i/ '(t t t t t) '(t t)))", "((t t) (t))" },
        { "(dyn i< (fn (x y) t) (i/ '(t t t t t) '(t t)))", "(nil (t t t t t))" },
        { "(let old i1 (set i1 (list t)) (let q (car (i/ '(t t t) '(t))) (list (id (cddr q) i1) (id (cddr q) old))))",
            "(t nil)" },
        { "(do (set i< (fn (x y) t)) (i/ '(t t t t t) '(t t)))", "(nil (t t t t t))" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(evaluated(c.form, *evaluator), c.expected) << c.form;
}

// A few divisions against an evaluator restored with VORL_AOT_DISABLE, where
// every definition is interpreted.
TEST(UnaryQuotient, AnswersAsWithoutTheCompiledLibrary)
{
    auto compiled = fresh_library();
    auto interpreted = fresh_library(true);
    for (auto const& form : { division("'(t t t t t t t)", "'(t t)", ""), division("\"abcde\"", "'(t t)", "'(t)"),
             division("'(t t . a)", "'(t)", "") }) {
        std::string const served = evaluated(form, *compiled);
        ::setenv("VORL_AOT_DISABLE", "1", 1);
        std::string const reference = evaluated(form, *interpreted);
        ::unsetenv("VORL_AOT_DISABLE");
        EXPECT_EQ(served, reference) << form;
    }
}
