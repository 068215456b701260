// Parameter lists bound by the host (plans, the compiled library's binder,
// callbacks made host closures) against the Bel-level evaluator alone: random
// lists over plain names, lit, o, t and the optional and typed forms, in fn,
// let, destructuring let, map callbacks, ccc and def'd functions, each run in
// an evaluator with plans and native entries and in one restored with
// VORL_AOT_DISABLE, must print the same value or fail with the same text.
#include "plan_fixture.h"

#include <random>
#include <string>
#include <vector>

namespace vorl {
namespace {

using testing_support::fresh_library;

class Generator {
public:
    explicit Generator(uint32_t seed)
        : m_random(seed)
    {
    }

    size_t below(size_t n) { return m_random() % n; }

    template<size_t N>
    char const* pick(char const* const (&choices)[N])
    {
        return choices[below(N)];
    }

    // One element of a parameter list.
    std::string element(unsigned depth)
    {
        static constexpr char const* ATOMS[] = { "a", "b", "c", "a", "b", "c", "lit", "o", "t" };
        static constexpr char const* FORMS[] = { "(o a)", "(o b 'd)", "(o lit 'e)", "(t a pair)", "(t b symbol)",
            "(t lit atom)" };
        switch (below(depth > 0 ? 5 : 6)) {
        case 0:
        case 1:
        case 2:
        case 3:
            return pick(ATOMS);
        case 4:
            return pick(FORMS);
        default:
            return parameters(depth + 1);
        }
    }

    // A parameter list of up to three elements, sometimes dotted; half of
    // the outermost lists are plain names, which plans bind.
    std::string parameters(unsigned depth = 0)
    {
        static constexpr char const* RESTS[] = { "b", "lit", "t", "o" };
        static constexpr char const* PLAIN[] = { "a", "b", "c" };
        bool plain = depth == 0 && below(2) == 0;
        std::string text = "(";
        size_t count = below(4);
        for (size_t index = 0; index < count; ++index) {
            if (index > 0)
                text += " ";
            text += plain ? pick(PLAIN) : element(depth);
        }
        if (count > 0 && below(5) == 0)
            text.append(" . ").append(pick(RESTS));
        return text + ")";
    }

    // Up to three argument forms.
    std::string arguments()
    {
        static constexpr char const* VALUES[] = { "'x", "'(p q)", "nil", "'(r)" };
        std::string text;
        size_t count = below(4);
        for (size_t index = 0; index < count; ++index)
            text.append(" ").append(pick(VALUES));
        return text;
    }

    char const* body()
    {
        static constexpr char const* BODIES[] = { "(list a b)", "a", "(list a lit)", "(join b a)" };
        return pick(BODIES);
    }

    // A form, or a definition and a call of it, that binds a random list.
    std::vector<std::string> forms()
    {
        static constexpr char const* VALUES[] = { "'(1 2)", "'(1 (2))", "'x", "nil", "'(1 2 3)" };
        static constexpr char const* NAMES[] = { "lit", "a", "o", "t" };
        std::string params = parameters();
        switch (below(6)) {
        case 0:
            return { "((fn " + params + " " + body() + ")" + arguments() + ")" };
        case 1:
            return { std::string("(let ") + pick(NAMES) + " " + pick(VALUES) + " " + body() + ")" };
        case 2:
            return { "(let " + params + " " + pick(VALUES) + " " + body() + ")" };
        case 3:
            return { "(map (fn " + params + " " + body() + ") '(1 (2) x)" + (below(2) ? " '(3 4 5))" : ")") };
        case 4:
            return { std::string("(ccc (fn (") + pick(NAMES) + ") " + body() + "))" };
        default:
            return { "(def generated " + params + " " + body() + ")", "(generated" + arguments() + ")" };
        }
    }

private:
    std::mt19937 m_random;
};

std::string outcome(evaluator::Evaluator& evaluator, Value const& form)
{
    auto value = evaluator.evaluate_bel(form);
    if (value.is_error())
        return "error " + value.error().message;
    auto printed = evaluator.format_value(value.release_value());
    return printed.ok() ? "value " + printed.value() : "unprintable " + printed.error().message;
}

TEST(Parameters, HostBindingAgreesWithTheDefinitionsOnRandomLists)
{
    auto planned = fresh_library();
    auto interpreted = fresh_library(true);
    // The examples first, then random lists.
    std::vector<std::vector<std::string>> runs = {
        { "(let lit 5 lit)" },
        { "(map (fn (lit) lit) '(1 2))" },
        { "(let (a lit) '(1 2) a)" },
        { "(and t (let lit 1 lit))" },
        { "(ccc (fn (lit) (lit 1)))" },
        { "(def generated (x lit) x)", "(generated 1 2)" },
        { "((fn (a . lit) lit) 1 2)" },
        { "(let (a (o lit 3)) '(1) lit)" },
        { "(map (fn ((t lit pair)) lit) '((1)))" },
        { "((fn (a t b pair) b) 1 '(2))" },
        // Arity, lists okparms refuses, a uvar, an environment okenv
        // refuses, and a pattern nested deeper than the host checks.
        { "((fn (a b) a) 1)" },
        { "((fn (a) a) 1 2)" },
        { "((fn ((t a)) a) 1)" },
        { "((fn ((o a 1 2)) a))" },
        { "((fn (a 5) a) 1 2)" },
        { "((list 'lit 'clo nil (list (join vmark nil)) ''x) 1)" },
        { "((list 'lit 'clo '(1) '(x) 'x) 5)" },
        { "((fn " + std::string(70, '(') + "a" + std::string(70, ')') + " a) '" + std::string(70, '(') + "1"
            + std::string(70, ')') + ")" },
    };
    // Under the sanitizers a quarter of them, the interpreted runs being slow.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int RANDOM_RUNS = 50;
#else
    constexpr int RANDOM_RUNS = 200;
#endif
    Generator generator(31);
    for (int n = 0; n < RANDOM_RUNS; ++n)
        runs.push_back(generator.forms());

    // Globals a and b stand behind the bodies; a global lit would make every
    // let decline, since the names of let's expansion include lit.
    for (char const* text : { "(set a 'ga b 'gb)" }) {
        MUST(planned->evaluate_bel(MUST(document::read_one(*planned, text))));
        MUST(interpreted->evaluate_bel(MUST(document::read_one(*interpreted, text))));
    }
    size_t plans = 0;
    for (auto const& run : runs) {
        for (auto const& text : run) {
            Value planned_form = MUST(document::read_one(*planned, text));
            Value interpreted_form = MUST(document::read_one(*interpreted, text));
            if (planned->plan_for(planned_form))
                ++plans;
            std::string with = outcome(*planned, planned_form);
            ::setenv("VORL_AOT_DISABLE", "1", 1);
            std::string without = outcome(*interpreted, interpreted_form);
            ::unsetenv("VORL_AOT_DISABLE");
            EXPECT_EQ(with, without) << text;
        }
    }
    // Plain lists still plan, so the planners are under test too.
    EXPECT_GE(plans, runs.size() / 15) << plans << " of " << runs.size();
}

} // namespace
} // namespace vorl
