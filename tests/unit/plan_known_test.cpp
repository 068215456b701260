// Plans of calls whose list, text or numbers are known when the plan is
// made: sort, read of a literal text, nof (with rand), real arithmetic and
// order; and the native entries of the library functions that plans call
// with a host closure (map, find, repeat) against their definitions.
#include "capture.h"
#include "plan_fixture.h"

#include <random>
#include <vector>

namespace vorl {
namespace {

using namespace compiled::plan;
using testing_support::fresh_library;
using testing_support::plan_text;
using testing_support::PlanTest;

// The unary count of [n] units, as plans print it.
std::string units(size_t n)
{
    if (n == 0)
        return "nil";
    std::string text = "(t";
    for (size_t index = 1; index < n; ++index)
        text += " t";
    return text + ")";
}

// The whole-number literal [n] as plans print it.
std::string whole(size_t n) { return "(lit num (+ " + units(n) + " (t)) (+ nil (t)))"; }

std::string budget_text()
{
    std::string text = "(quote (nil";
    for (int index = 1; index < 512; ++index)
        text += " nil";
    return text + "))";
}

// [plan] with the quoted budget of the real operations shown as BUDGET.
std::string short_budget(std::string plan)
{
    static std::string const budget = budget_text();
    for (size_t at; (at = plan.find(budget)) != std::string::npos;)
        plan.replace(at, budget.size(), "BUDGET");
    return plan;
}

class KnownShapes : public PlanTest {
protected:
    KnownShapes()
    {
        for (char const* definition : {
                 "(set nums '(3 1 2))",
                 "(set n3 3)",
                 "(set half 1/2)",
                 "(set txt \"(q r)\")",
                 "(def f () 'x)",
             })
            run(definition);
    }

    std::string plan(std::string_view text, std::string_view locals = "nil")
    {
        return short_budget(form_plan(text, locals));
    }
};

TEST_F(KnownShapes, Sort)
{
    struct Case {
        char const* form;
        char const* locals;
        std::string plan;
    };
    std::string const sort = "(#<vorl/sort-known-keys> ";
    Case const cases[] = {
        { "(sort < '(3 1 2))", "nil",
            sort + "(quote (" + whole(3) + " " + whole(1) + " " + whole(2) + ")) (quote nil) (quote nil))" },
        { "(sort > '(2))", "nil", sort + "(quote (" + whole(2) + ")) (quote t) (quote nil))" },
        { "(sort (of < len) '(\"ab\" \"c\"))", "nil", sort + "(quote ((\\a \\b) (\\c))) (quote nil) (quote t))" },
        { "(sort (of > len) '(nil (a)))", "nil", sort + "(quote (nil (a))) (quote t) (quote t))" },
        { "(sort < nil)", "nil", sort + "(quote nil) (quote nil) (quote nil))" },
        { "(sort < nums)", "nil",
            sort + "(quote (" + whole(3) + " " + whole(1) + " " + whole(2) + ")) (quote nil) (quote nil))" },
        { "(sort <= '(1 2))", "nil", "decline" },
        { "(sort (fn (a b) (< a b)) '(1 2))", "nil", "decline" },
        { "(sort (of < len) '(1 2) extra)", "nil", "decline" },
        { "(sort <)", "nil", "decline" },
        { "(sort (of < len x) '(\"a\"))", "nil", "decline" },
        { "(sort (of <= len) '(\"a\"))", "nil", "decline" },
        { "(sort (of < car) '(\"a\"))", "nil", "decline" },
        { "(sort < '(1 1/2))", "nil", "decline" },
        { "(sort < '(1 -2))", "nil", "decline" },
        { "(sort < '(1 . 2))", "nil", "decline" },
        { "(sort (of < len) '(a b))", "nil", "decline" },
        { "(sort < (list 3 1 2))", "nil", "decline" },
        { "(sort < xs)", "(xs)", "decline" },
        { "(sort < '(1 2))", "(<)", "decline" },
        { "(sort (of < len) '(\"a\"))", "(len)", "decline" },
        { "(sort (of < len) '(\"a\"))", "(of)", "decline" },
        { "(sort < '((lit num x)))", "nil", "error: expected a pair" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(plan(c.form, c.locals), c.plan) << c.form;

    // The list and each item fit the fuel left where they stand.
    auto with_fuel = [&](char const* args, size_t fuel) {
        return planned(public_plan_sort(*evaluator, read(args), Value(), Value(), context(), plan_fuel(fuel)));
    };
    EXPECT_NE(with_fuel("(< '(1 1 1))", 3), "decline");
    EXPECT_EQ(with_fuel("(< '(1 2 3 4))", 3), "decline");
    EXPECT_NE(with_fuel("(< '(3 1))", 3), "decline");
    EXPECT_EQ(with_fuel("(< '(1 3))", 3), "decline"); // 3 units at the second item, which has 2 left

    // A redefined order or len is not the library's.
    auto mode = [&](char const* cmp) { return bare(public_plan_sort_mode(*evaluator, read(cmp), Value(), context())); };
    run("(let old len (set len (fn (x) (old x))))");
    EXPECT_EQ(mode("(of > len)"), "nil");
    EXPECT_EQ(mode(">"), "(t)");
    run("(let old < (set < (fn args (apply old args))))");
    EXPECT_EQ(mode("<"), "nil");
    EXPECT_EQ(mode(">"), "(t)");
    // Nothing is planned once the library changed; a lookup may run out of
    // fuel first in a globe longer than the fuel.
    std::string after = plan("(sort > '(1 2))");
    EXPECT_TRUE(after == "decline" || after == "error: public-plan-lookup-budget") << after;
}

TEST_F(KnownShapes, Read)
{
    std::string const read_text = "(#<vorl/read-compiled-text> ";
    struct Case {
        char const* form;
        char const* locals;
        std::string plan;
    };
    Case const cases[] = {
        { "(read (list \"(a b)\"))", "nil", read_text + "(quote (\\( \\a \\  \\b \\))))" },
        { "(read (list \"'x\"))", "nil", read_text + "(quote (\\' \\x)))" },
        { "(read (list \" \"))", "nil", read_text + "(quote (\\ )))" },
        { "(read (list txt))", "nil", read_text + "(quote (\\( \\q \\  \\r \\))))" },
        { "(read (list \"12\"))", "nil", "decline" },
        { "(read (list \"a.b\"))", "nil", "decline" },
        { "(read (list \"x;y\"))", "nil", "decline" },
        { "(read (list \"\\\"\"))", "nil", "decline" },
        { "(read (list \"\"))", "nil", "decline" },
        { "(read (list \"a\" \"b\"))", "nil", "decline" },
        { "(read \"a\")", "nil", "decline" },
        { "(read (list \"a\") extra)", "nil", "decline" },
        { "(read)", "nil", "decline" },
        { "(read (list s))", "(s)", "decline" },
        { "(read (list \"a\"))", "(list)", "decline" },
        { "(read (list 'a))", "nil", "decline" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(plan(c.form, c.locals), c.plan) << c.form;

    auto with_fuel = [&](char const* args, size_t fuel) {
        return planned(public_plan_read_queue(*evaluator, read(args), Value(), Value(), context(), plan_fuel(fuel)));
    };
    EXPECT_NE(with_fuel("((list \"abc\"))", 3), "decline");
    EXPECT_EQ(with_fuel("((list \"abcd\"))", 3), "decline");

    run("(let old list (set list (fn args (apply old args))))");
    EXPECT_EQ(plan("(read (list \"a\"))"), "decline");
}

TEST_F(KnownShapes, Repeat)
{
    std::string const repeat = "(#<vorl/repeat-compiled-body> ";
    std::string const f = "((vorl-closure (vorl-compiled-target) (vorl-compiled-target vorl-compiled-target)) "
                          "(vorl-closure (vorl-compiled-self) (quote x)))";
    EXPECT_EQ(top_plan("(nof 3 (f))"), repeat + "(quote (t t t)) (vorl-closure nil " + f + "))");
    EXPECT_EQ(top_plan("(nof 0 'a)"), repeat + "(quote nil) (vorl-closure nil (quote a)))");
    EXPECT_EQ(top_plan("(nof n3 'a)"), repeat + "(quote (t t t)) (vorl-closure nil (quote a)))");
    EXPECT_NE(top_plan("(nof 128 'a)"), "none");
    EXPECT_EQ(top_plan("(nof 129 'a)"), "none");
    // A random body on a known bound, only where the nof is the whole form.
    std::string const sample = "(#<vorl/sample-known-whole> (quote " + units(10) + "))";
    EXPECT_EQ(top_plan("(nof 5 (rand 10))"), repeat + "(quote " + units(5) + ") (vorl-closure nil " + sample + "))");
    EXPECT_EQ(top_plan("(do (nof 2 (rand 10)) t)"),
        "((vorl-closure (vorl-compiled-discard) (quote t)) " + repeat + "(quote (t t)) (vorl-closure nil " + sample + ")))");
    EXPECT_EQ(top_plan("(car (nof 5 (rand 10)))"), "none");
    EXPECT_EQ(top_plan("(nof 5 (rand 0))"), "none");
    for (char const* form : { "(nof 3)", "(nof 3 x y)", "(nof 1/2 'a)", "(nof -3 'a)", "(nof (+ 1 2) 'a)", "(nof 'a 'b)" })
        EXPECT_EQ(plan(form), "decline") << form;
    EXPECT_EQ(plan("(nof k 'a)", "(k)"), "decline");
    EXPECT_EQ(plan("(nof 2 k)", "(k)"), repeat + "(quote (t t)) (vorl-closure nil k))");
    // An inner nof counts only up to the fuel it is given.
    EXPECT_EQ(planned(public_plan_repeat(*evaluator, read("(3 'a)"), Value(), Value(), context(), plan_fuel(2), Value())),
        "decline");

    // rand as a local or changed: the random shape declines.
    EXPECT_EQ(planned(public_plan_repeat_random(*evaluator, read("(rand 3)"), read("(rand)"), Value(), context(), plan_fuel())),
        "decline");
    run("(let old rand (set rand (fn (n) (old n))))");
    EXPECT_EQ(top_plan("(nof 5 (rand 10))"), "none");
}

TEST_F(KnownShapes, WholeNumberRecognisers)
{
    EXPECT_EQ(bare(public_plan_unary(read("(t t . x)"), plan_fuel(5))), "nil");
    EXPECT_EQ(bare(public_plan_unary(read("(t nil)"), plan_fuel(5))), "nil");
    EXPECT_EQ(bare(public_plan_unary(Value(), Value())), "t");
    EXPECT_EQ(bare(public_plan_unary(read("(t t)"), plan_fuel(1))), "nil");
    EXPECT_EQ(bare(public_plan_whole_value(read("(lit num (+ (t t) (t)) (+ nil (t)))"), plan_fuel(2))), "((t t))");
    EXPECT_EQ(bare(public_plan_whole_value(read("(lit num (+ (t t) (t)) (+ nil (t)) x)"), plan_fuel(2))), "nil");
    EXPECT_EQ(bare(public_plan_whole_value(read("(lit num (+ nil (t)) (+ nil (t)))"), Value())), "(nil)");
    EXPECT_EQ(bare(public_plan_whole_value(read("(lit num (+ (t) (t t)) (+ nil (t)))"), plan_fuel(2))), "nil");
    EXPECT_EQ(bare(public_plan_whole_value(read("(lit num x)"), plan_fuel(2))), "error: expected a pair");
    EXPECT_EQ(bare(public_plan_real_value(read("(lit num (+ (t) (t t)) (+ nil (t)))"), plan_fuel(2))), "t");
    EXPECT_EQ(bare(public_plan_real_value(read("(lit num (+ (t) nil) (+ nil (t)))"), plan_fuel(2))), "nil");
    EXPECT_EQ(bare(public_plan_real_value(read("(lit num (- (t) (t)) (+ nil (t)))"), plan_fuel(2))), "nil");
    EXPECT_EQ(bare(public_plan_real_value(read("(lit num (+ (t) (t)) (+ (t) (t)))"), plan_fuel(2))), "nil");
}

TEST_F(KnownShapes, RealArithmetic)
{
    std::string const operation = "(#<vorl/compiled-real-operation> ";
    std::string const order = "(#<vorl/compiled-real-order> ";
    std::string const one = "(quote " + whole(1) + ")";
    std::string const two = "(quote " + whole(2) + ")";
    std::string const half = "(quote (lit num (+ (t) (t t)) (+ nil (t))))";
    EXPECT_EQ(plan("(+ 1 2)"), operation + "(quote +) " + one + " " + two + " BUDGET)");
    EXPECT_EQ(plan("(/ 1 0)"), operation + "(quote /) " + one + " (quote " + whole(0) + ") BUDGET)");
    EXPECT_EQ(plan("(< (+ 1/2 1/2) 1)"),
        order + "(quote <) " + operation + "(quote +) " + half + " " + half + " BUDGET) " + one + " BUDGET)");
    EXPECT_EQ(plan("(>= half 1)"), order + "(quote >=) " + half + " " + one + " BUDGET)");
    for (char const* form : { "(+ 1 2 3)", "(+ 1)", "(<)", "(+ -1 2)", "(+ 1 '(lit num (+ (t) (t)) (+ (t) (t))))",
             "(< (< 1 2) 3)", "(+ 1 'a)", "(+ 1 (car '(1)))" })
        EXPECT_EQ(plan(form), "decline") << form;
    EXPECT_EQ(plan("(+ x 1)", "(x)"), "decline");

    // Each literal fits the fuel its operand planner was given: at the top,
    // 127 units for the first operand.
    EXPECT_NE(top_plan("(+ '(lit num (+ " + units(127) + " (t)) (+ nil (t))) 1)"), "none");
    EXPECT_EQ(top_plan("(+ '(lit num (+ " + units(128) + " (t)) (+ nil (t))) 1)"), "none");
    EXPECT_EQ(top_plan("(+ 1 '(lit num (+ " + units(127) + " (t)) (+ nil (t))))"), "none");
}

// A plan that fails when it runs is not run again: the form counts as
// having none until something changes.
TEST_F(KnownShapes, PlansThatFailAreDropped)
{
    for (char const* text : { "(/ 1 0)", "(+ 1/30 1/31)", "(read (list \" \"))", "(read (list \"(a\"))" }) {
        Value form = read(text);
        ASSERT_TRUE(evaluator->plan_for(form)) << text;
        auto first = evaluator->evaluate_bel(form);
        ASSERT_TRUE(evaluator->plan_cache()) << text;
        EXPECT_FALSE(evaluator->plan_cache()->plan) << text;
        EXPECT_FALSE(evaluator->plan_for(form)) << text;
        auto again = evaluator->evaluate_bel(form);
        EXPECT_EQ(first.ok(), again.ok()) << text;
    }
}

// rand in a plan: whole numbers below the bound, as many as asked for; the
// same holds for the library's rand where the form has no plan. (The Bel
// definition of rand, interpreted, takes seconds per call.)
TEST(KnownValues, RandomSamples)
{
    auto evaluator = fresh_library();
    struct Case {
        char const* form;
        size_t count;
        size_t bound;
    };
    for (auto const& c : { Case { "(nof 40 (rand 10))", 40, 10 }, Case { "(nof 7 (rand 1))", 7, 1 },
             Case { "(nof 30 (rand 3))", 30, 3 }, Case { "(nof 20 (rand 100))", 20, 100 } }) {
        for (bool planned : { true, false }) {
            std::string text = planned ? std::string(c.form) : "(car (list " + std::string(c.form) + "))";
            Value form = MUST(document::read_one(*evaluator, text));
            EXPECT_EQ(evaluator->plan_for(form).has_value(), planned) << text;
            auto values = MUST(value::proper_list(MUST(evaluator->evaluate_bel(form))));
            EXPECT_EQ(values.size(), c.count) << text;
            for (auto const& value : values)
                EXPECT_FALSE(MUST(public_plan_whole_value(value, compiled::plan::plan_fuel(c.bound - 1))).is_nil())
                    << text << ": " << plan_text(*evaluator, value);
        }
    }
}

// The native map, find and repeat against their definitions run on the
// host machine, on cases and on random lists; errors give the same text.
TEST(KnownValues, MapFindRepeatEntries)
{
    auto native = fresh_library();
    auto interpreted = fresh_library(true);
    for (char const* name : { "vorl/compiled-map", "vorl/compiled-find", "vorl/repeat-compiled-body" })
        EXPECT_TRUE(native->globals().find(name)->as_closure().native_entry) << name;
    auto outcome = [](evaluator::Evaluator& evaluator, std::string const& text) {
        auto value = evaluator.runtime_form(MUST(document::read_one(evaluator, text)));
        if (value.is_error())
            return "error " + value.error().message;
        return "value " + MUST(evaluator.format_value(value.release_value()));
    };
    auto same = [&](std::string const& text) { EXPECT_EQ(outcome(*native, text), outcome(*interpreted, text)) << text; };

    std::string const first = "(vorl-closure (x) (car x))";
    std::string const pair = "(vorl-closure (a b) (join b a))";
    std::string const is_b = "(vorl-closure (x) (id x 'b))";
    for (std::string const& text : std::vector<std::string> {
             "(vorl/compiled-map " + first + " '(((a) (b) (c))))",
             "(vorl/compiled-map " + pair + " '((a b c) (1 2)))",
             "(vorl/compiled-map " + pair + " '((a b) nil))",
             "(vorl/compiled-map " + first + " nil)",
             "(vorl/compiled-map " + first + " '(((a) b)))",
             "(vorl/compiled-map " + first + " '(((a) . b)))",
             "(vorl/compiled-map " + pair + " '((a b) c))",
             "(vorl/compiled-map car '(((a) (b))))",
             "(vorl/compiled-map join '((a) (b)) 'extra)",
             "(vorl/compiled-map 'x '((a)))",
             "(vorl/compiled-map " + first + " 'a)",
             "(vorl/compiled-map " + first + " '((a) . b))",
             "(vorl/compiled-find " + is_b + " '(a b c))",
             "(vorl/compiled-find " + is_b + " '(a c))",
             "(vorl/compiled-find " + is_b + " '(a . c))",
             "(vorl/compiled-find " + is_b + " 'a)",
             "(vorl/compiled-find " + first + " '(a))",
             "(vorl/compiled-find car nil)",
             "(vorl/repeat-compiled-body '(t t t) (vorl-closure nil 'a))",
             "(vorl/repeat-compiled-body nil (vorl-closure nil 'a))",
             "(vorl/repeat-compiled-body '(t . x) (vorl-closure nil 'a))",
             "(vorl/repeat-compiled-body 'x (vorl-closure nil 'a))",
             "(vorl/repeat-compiled-body '(t) (vorl-closure nil (car 'a)))",
             "(vorl/repeat-compiled-body '(t t) 'a)",
             // Inside one another, past the nesting the native loops take.
             "(vorl/repeat-compiled-body '(t t t t t t t t t t t t t t t t t t t t t t t t t t t t t t) (vorl-closure nil "
             "(vorl/compiled-map (vorl-closure (x) (vorl/repeat-compiled-body '(t) (vorl-closure nil x))) '((a b)))))",
         })
        same(text);

    std::mt19937 random(1217);
    auto pick = [&](size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); };
    auto list = [&](size_t length, bool tail) {
        static char const* const items[] = { "a", "b", "nil", "(b)", "(a b)", "\\c" };
        std::string text = "(";
        for (size_t index = 0; index < length; ++index)
            text += std::string(index ? " " : "") + items[pick(6)];
        if (tail && length > 0)
            text += " . z";
        return text + ")";
    };
    for (int round = 0; round < 60; ++round) {
        bool tail = pick(6) == 0;
        switch (pick(3)) {
        case 0: {
            std::string lists;
            size_t count = 1 + pick(3);
            for (size_t index = 0; index < count; ++index)
                lists += " " + list(pick(5), tail);
            static char const* const callbacks[][2] = {
                { "(vorl-closure (x) x)", "(vorl-closure (x) (car x))" },
                { "(vorl-closure (x y) (join y x))", "(vorl-closure (x y) (car y))" },
                { "(vorl-closure (x y z) (join z x))", "(vorl-closure (x y z) (car x))" },
            };
            same("(vorl/compiled-map " + std::string(callbacks[count - 1][pick(2)]) + " '(" + lists + "))");
            break;
        }
        case 1: {
            static char const* const predicates[] = { "(vorl-closure (x) (id x 'b))", "(vorl-closure (x) (car x))",
                "(vorl-closure (x) (id (type x) 'pair))" };
            same("(vorl/compiled-find " + std::string(predicates[pick(3)]) + " '" + list(pick(6), tail) + ")");
            break;
        }
        default: {
            std::string count = "(";
            for (size_t index = pick(5); index > 0; --index)
                count += " t";
            count += tail && count.size() > 1 ? " . t)" : ")";
            same("(vorl/repeat-compiled-body '" + count + " (vorl-closure nil (join 'r nil)))");
            break;
        }
        }
    }
}

} // namespace
} // namespace vorl
