// The host's walk of backquote templates without commas against the
// library's expansion, bqex. The reference runs inside a dynamic binding,
// under which the host serves no library call, so the definition walks every
// pair. Each expansion is printed in one list with its template, so the
// labels show that a quoted template is the template itself.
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

std::string unserved(std::string const& form) { return "(dyn vorl-unserved t " + form + ")"; }

struct Tally {
    size_t answered = 0;
    size_t declined = 0;
};

// (bqex TEMPLATE LEVEL) served and run by the definition print alike, and so
// does `TEMPLATE; the host's vorl/constant-template called directly declines
// (nil) or answers (V), V what the definition answers.
void expect_same(std::string const& template_text, std::string const& level, Tally& tally)
{
    auto& evaluator = library();
    std::string const form = "(let e " + template_text + " (list (bqex e " + level + ") e))";
    std::string const reference = evaluated(unserved(form), evaluator);
    EXPECT_EQ(evaluated(form, evaluator), reference) << form;
    std::string const quoted = "(eif e (bquote " + template_text.substr(1) + ") (list 'error e))";
    if (template_text.starts_with("'")) {
        EXPECT_EQ(evaluated(quoted, evaluator), evaluated(unserved(quoted), evaluator)) << quoted;
    }

    Value value = MUST(evaluate(template_text, evaluator));
    auto direct = evaluator.runtime_call("vorl/constant-template", { value, MUST(evaluate(level, evaluator)) });
    ASSERT_FALSE(direct.is_error()) << form;
    if (direct.value().is_nil()) {
        ++tally.declined;
        return;
    }
    ++tally.answered;
    ASSERT_TRUE(direct.value().is_pair() && direct.value().cdr().is_nil()) << form;
    EXPECT_EQ(printed(Value::list({ direct.value().car(), value }), evaluator), reference) << form << " answered directly";
}

// A random template: symbols (the expansion's own heads among them),
// numbers, strings, characters, dotted tails, commas and nested backquotes.
class Templates {
public:
    explicit Templates(unsigned seed)
        : m_random(seed)
    {
    }

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

    std::string make(unsigned depth)
    {
        static char const* const atoms[] = { "a", "b", "nil", "t", "1", "\"st\"", "\\c", "quote", "comma", "lit", "num" };
        if (depth == 0 || below(3) == 0)
            return atoms[below(std::size(atoms))];
        switch (below(12)) {
        case 0:
            return "," + make(depth - 1);
        case 1:
            return ",@" + make(depth - 1);
        case 2:
            return "`" + make(depth - 1);
        default:
            break;
        }
        std::string text = "(";
        for (size_t n = 1 + below(4); n > 0; --n)
            text += make(depth - 1) + (n > 1 ? " " : "");
        if (below(6) == 0)
            text += " . " + make(depth - 1);
        return text + ")";
    }

private:
    std::mt19937 m_random;
};

} // namespace

TEST(TemplateConstant, TheLibrarysExpansionIsServed)
{
    EXPECT_TRUE(testing_support::served_by("bqex", "vorl/constant-template"));
}

TEST(TemplateConstant, ExpandsAsTheDefinition)
{
    std::vector<std::string> const templates {
        "nil", "'a", "12", "-3/4", "2+3i", "\"text\"", "\\c", "'(a 12)", "'(a (b \"c\" . d) 1.5)",
        "'(a ,b)", "'(a ,@b c)", "'(a . ,b)", "'(a `(b ,c))", "'`(a ,(b ,c))", "'(a comma b)", "'(comma)",
        "'(comma . x)", "'(comma-at . x)", "'(bquote)", "'(bquote . x)", "'(quote comma)", "(list 'a car)",
        "(list 'a (list 'b cons))", "(let x (list 'a 12) (list x x))",
    };
    // Each case walks its template interpreted; under the sanitizers a sample.
#if defined(__SANITIZE_ADDRESS__)
    size_t const step = 4, random_cases = 6;
#else
    size_t const step = 1, random_cases = 40;
#endif
    Tally tally;
    for (size_t i = 0; i < templates.size(); i += step)
        expect_same(templates[i], "nil", tally);
    Templates random(4409);
    for (size_t i = 0; i < random_cases; ++i)
        expect_same("'" + random.make(4), random.below(4) == 0 ? "'(nil)" : "nil", tally);
    if (step == 1) {
        EXPECT_GT(tally.answered, tally.declined / 2) << "the host answers the templates without commas";
    }
}

// The quoted template is the template itself, the same object at every
// evaluation; a template with a comma is built afresh.
TEST(TemplateConstant, QuotesTheTemplateItself)
{
    auto& evaluator = library();
    EXPECT_EQ(evaluated("(let f (fn () `(a 12345 \"b\")) (list (id (f) (f)) (f)))", evaluator), "(t (a 12345 \"b\"))");
    EXPECT_EQ(evaluated("(let f (fn () `12345) (list (id (f) (f)) (f)))", evaluator), "(t 12345)");
    EXPECT_EQ(evaluated("(let f (fn (x) `(a ,x 12)) (list (id (f 1) (f 1)) (f 1)))", evaluator), "(nil (a 1 12))");
}

// A cyclic template, on which the expansion never ends, is left to it.
TEST(TemplateConstant, DeclinesACyclicTemplate)
{
    auto& evaluator = library();
    for (char const* cyclic : { "(let c (list 'a 'b) (xdr (cdr c) c) c)", "(let c (list 'a 'b) (xar (cdr c) c) c)" }) {
        auto direct = evaluator.runtime_call("vorl/constant-template", { MUST(evaluate(cyclic, evaluator)), Value() });
        ASSERT_FALSE(direct.is_error()) << cyclic;
        EXPECT_TRUE(direct.value().is_nil()) << cyclic;
    }
}

// The host serves only the library's meaning: a helper of the expansion
// redefined in globe or bound dynamically is honoured by the definition; a
// local of that name at the backquote changes nothing, either way.
TEST(TemplateConstant, FollowsChangesToWhatTheExpansionCalls)
{
    auto evaluator = fresh_library();
    struct Case {
        char const* form;
        char const* expected;
    };
    Case const cases[] = {
        { "(let bqexpair (fn (e level) (list ''local t)) `(a 12))", "(a 12)" },
        { "(dyn bqexpair (fn (e level) (list ''dynamic t)) `(a 12))", "dynamic" },
        { "(do (def bqexpair (e level) (list ''redefined t)) `(a 12))", "redefined" },
        { "`12", "redefined" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(evaluated(c.form, *evaluator), c.expected) << c.form;
}

// A few backquotes against an evaluator restored with VORL_AOT_DISABLE, where
// every definition is interpreted: few and small, as each takes most of a
// second there. Not built under the sanitizers, where the tests above run
// the served side.
#if !defined(__SANITIZE_ADDRESS__)
TEST(TemplateConstant, ExpandsAsWithoutTheCompiledLibrary)
{
    auto compiled = fresh_library();
    auto interpreted = fresh_library(true);
    for (char const* form : { "`(a (b \"s\" . c))", "(let x 'q `(a ,x ,@(list x) b))", "(let f (fn () `(a b)) (id (f) (f)))" }) {
        std::string const served = evaluated(form, *compiled);
        ::setenv("VORL_AOT_DISABLE", "1", 1);
        std::string const reference = evaluated(form, *interpreted);
        ::unsetenv("VORL_AOT_DISABLE");
        EXPECT_EQ(served, reference) << form;
    }
}
#endif
