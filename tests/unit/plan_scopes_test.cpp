// The plan compiler's scopes and control shapes: destructuring let and the
// names of its patterns, let bodies that fill a fresh list, pcase branch
// lists, and top-level ccc and catch whose body leaves at once. Exact plans,
// declines and the guards; plan_differential_test.cpp compares their values
// with the Bel-level evaluator's.
#include "plan_fixture.h"

namespace vorl {
namespace {

using namespace compiled::plan;
using testing_support::plan_text;
using testing_support::PlanTest;

Value sym(std::string_view text) { return value::symbol(text); }

// The binding code of the pattern (a b) on vorl-compiled-pattern, ending in
// [body].
std::string two_names(std::string const& body)
{
    std::string v = "vorl-compiled-pattern";
    std::string rest = "((lit prim cdr) " + v + ")";
    return "(vorl-branch ((lit prim id) ((lit prim type) " + v + ") (quote pair)) "
           "((vorl-closure (a) "
           "(vorl-branch ((lit prim id) ((lit prim type) " + rest + ") (quote pair)) "
           "((vorl-closure (b) (vorl-branch ((lit prim cdr) " + rest + ") ((lit prim err) (quote overargs)) " + body + ")) "
           "((lit prim car) " + rest + ")) "
           "((lit prim err) (quote underargs)))) "
           "((lit prim car) " + v + ")) "
           "((lit prim err) (quote underargs)))";
}

TEST_F(PlanTest, DestructuringLet)
{
    EXPECT_EQ(form_plan("(let (a b) x (join b a))", "(x)"),
        "((vorl-closure (vorl-compiled-pattern) " + two_names("((lit prim join) b a)") + ") x)");

    // The body sees the pattern's names, newest first, before the outer
    // locals; the value sees only the outer ones.
    std::string nested = form_plan("(let ((a b) c) (car a) (list a b c y))", "(a y)");
    EXPECT_NE(nested.find("((lit prim join) a ((lit prim join) b ((lit prim join) c ((lit prim join) y nil))))"),
        std::string::npos)
        << nested;
    EXPECT_NE(nested.find(") ((lit prim car) a))"), std::string::npos) << nested;
    EXPECT_NE(form_plan("(let (a . b) x b)", "(x)"), "decline");
    EXPECT_NE(form_plan("(let (a nil b) x b)", "(x)"), "decline");

    struct Case {
        char const* form;
        char const* locals;
    };
    Case const declined[] = {
        { "(let (a b) v e1 e2)", "(v e1 e2)" },
        { "(let (a b) v)", "(v)" },
        { "(let (a b) v e . x)", "(v e x)" },
        { "(let nil v e)", "(v e)" },
        { "(let (a car) v e)", "(v e)" },
        { "(let (a b) v e)", "(v e err)" },
        { "(let (a b) v e)", "(v e if)" },
        { "(let (a a) v e)", "(v e)" },
        { "(let (a (o b 1)) v e)", "(v e)" },
        { "(let (t x f) v e)", "(v e)" },
        { "(let (quote b) v e)", "(v e)" },
        { "(let (a vorl-compiled-pattern) v e)", "(v e)" },
        { "(let (a \\c) v e)", "(v e)" },
        { "(let (a b) v e)", "(v e fn)" },
        { "(let (a b) (f v) e)", "(v e f)" },
        { "(let (a b) v (f e))", "(v e f)" },
    };
    for (auto const& c : declined)
        EXPECT_EQ(form_plan(c.form, c.locals), "decline") << c.form << " with " << c.locals;
    // A name pattern is let's own shape, not this one's.
    EXPECT_EQ(planned(public_plan_pattern_let(*evaluator, read("(a v e)"), read("(v e)"), Value(), context(),
                  plan_fuel(), sym("t"))),
        "decline");
}

TEST_F(PlanTest, PatternNames)
{
    struct Case {
        char const* pattern;
        size_t fuel;
        char const* names;
    };
    Case const cases[] = {
        { "((a b) c)", 128, "(c b a)" },
        { "(a . b)", 128, "(b a)" },
        { "(a nil b)", 128, "(b a)" },
        { "(a b)", 5, "(b a)" },
        { "(a b)", 4, "decline" },
        { "(a a)", 128, "decline" },
        { "(a (o b))", 128, "decline" },
        { "(t x f)", 128, "decline" },
        { "(vorl-closure)", 128, "decline" },
    };
    for (auto const& c : cases) {
        auto answer = public_plan_pattern_names(read(c.pattern), Value(), plan_fuel(c.fuel));
        EXPECT_EQ(answer.value().is_nil() ? "decline" : plan_text(*evaluator, answer.value().car()), c.names)
            << c.pattern << " " << c.fuel;
    }
    // Five units for (a b): none left for the value, which then declines.
    auto exact = MUST(public_plan_pattern_names(read("(a b)"), Value(), plan_fuel(5)));
    EXPECT_TRUE(exact.cdr().is_nil());
    EXPECT_EQ(planned(public_plan_pattern_let(*evaluator, read("((a b) v e)"), read("(v e)"), Value(), context(),
                  plan_fuel(5), sym("t"))),
        "decline");
    // A host closure in a pattern is taken apart as a pair.
    Value closure = *evaluator->globals().find("cadr");
    EXPECT_EQ(bare(public_plan_pattern_names(Value::list({ sym("a"), closure }), Value(), plan_fuel())),
        "error: expected a pair");

    EXPECT_EQ(bare(public_plan_host_pattern_scope(Value())), "t");
    EXPECT_EQ(bare(public_plan_host_pattern_scope(read("(a b c)"))), "t");
    for (char const* name : { "if", "id", "type", "car", "cdr", "err" })
        EXPECT_EQ(bare(public_plan_host_pattern_scope(Value::list({ sym("a"), sym(name) }))), "nil") << name;
}

TEST_F(PlanTest, DestructuringLetFollowsFnAndItsBuilder)
{
    Value ctx = context();
    auto pattern_let = [&](Value const& ctx) {
        return planned(public_plan_pattern_let(
            *evaluator, read("((a b) v (join a b))"), read("(v)"), Value(), ctx, plan_fuel(), sym("t")));
    };
    EXPECT_NE(pattern_let(ctx), "decline");
    // The builder is called once the value and the body are planned; its
    // failure fails the plan.
    evaluator->bind_global(Name::make("host-pattern-bind"), sym("broken"));
    EXPECT_EQ(pattern_let(ctx).substr(0, 7), "error: ");
    auto redefined = testing_support::fresh_library();
    MUST(redefined->evaluate_bel(MUST(document::read_one(*redefined, "(let old fn (mac fn args (cons old args)))"))));
    auto answer = public_plan_pattern_let(*redefined, MUST(document::read_one(*redefined, "((a b) v (join a b))")),
        MUST(document::read_one(*redefined, "(v)")), Value(), *planning_context(*redefined), plan_fuel(), sym("t"));
    EXPECT_TRUE(answer.ok() && answer.value().is_nil());
}

// The fault this guards against: the binding code once called car and cdr by
// name, and an inlined body runs in its caller's scope, where car may be a
// local.
TEST_F(PlanTest, BindingCodeIgnoresTheCallersLocals)
{
    run("(def g (x) (let (a b c) x (list c b a)))");
    Value form = read("(map (fn (car) (g car)) (list cdr))");
    ASSERT_TRUE(evaluator->plan_for(form));
    EXPECT_EQ(plan_text(*evaluator, MUST(evaluator->evaluate_bel(form))), "((cdr prim lit))");
}

TEST_F(PlanTest, FreshListBodies)
{
    // A value that cannot name the list gets a filled copy and writes no
    // pair; one that may name it writes the cell.
    struct Case {
        char const* place;
        char const* filled;
        char const* write;
    };
    Case const cases[] = {
        { "(car x)", "((lit prim join) vorl-compiled-assigned ((lit prim cdr) x))",
            "((lit prim xar) x vorl-compiled-assigned)" },
        { "(cdr x)", "((lit prim join) ((lit prim car) x) vorl-compiled-assigned)",
            "((lit prim xdr) x vorl-compiled-assigned)" },
        { "(cadr x)",
            "((lit prim join) ((lit prim car) x) ((lit prim join) vorl-compiled-assigned ((lit prim cdr) ((lit prim cdr) x))))",
            "((lit prim xar) ((lit prim cdr) x) vorl-compiled-assigned)" },
        { "(car (cdr x))",
            "((lit prim join) ((lit prim car) x) ((lit prim join) vorl-compiled-assigned ((lit prim cdr) ((lit prim cdr) x))))",
            "((lit prim xar) ((lit prim cdr) x) vorl-compiled-assigned)" },
        { "(cdr (cdr x))",
            "((lit prim join) ((lit prim car) x) ((lit prim join) ((lit prim car) ((lit prim cdr) x)) vorl-compiled-assigned))",
            "((lit prim xdr) ((lit prim cdr) x) vorl-compiled-assigned)" },
        { "(cadr (cdr x))",
            "((lit prim join) ((lit prim car) x) ((lit prim join) ((lit prim car) ((lit prim cdr) x)) ((lit prim join) "
            "vorl-compiled-assigned ((lit prim cdr) ((lit prim cdr) ((lit prim cdr) x))))))",
            "((lit prim xar) ((lit prim cdr) ((lit prim cdr) x)) vorl-compiled-assigned)" },
        { "(car (cdr (cdr x)))",
            "((lit prim join) ((lit prim car) x) ((lit prim join) ((lit prim car) ((lit prim cdr) x)) ((lit prim join) "
            "vorl-compiled-assigned ((lit prim cdr) ((lit prim cdr) ((lit prim cdr) x))))))",
            "((lit prim xar) ((lit prim cdr) ((lit prim cdr) x)) vorl-compiled-assigned)" },
        { "(car (cdr (cdr (cdr x))))", nullptr, nullptr },
        { "(cadr (cdr (cdr x)))", nullptr, nullptr },
        { "(cddr x)", nullptr, nullptr },
        { "(car y)", nullptr, nullptr },
        { "(car (car x))", nullptr, nullptr },
        { "x", nullptr, nullptr },
        { "(car x y)", nullptr, nullptr },
    };
    std::string list = "((lit prim join) (quote a) ((lit prim join) (quote b) ((lit prim join) (quote c) nil)))";
    for (auto const& c : cases) {
        std::string form = std::string("(let x (list 'a 'b 'c) (set ") + c.place + " v) x)";
        std::string expected = c.filled
            ? "((vorl-closure (x) ((vorl-closure (vorl-compiled-assigned) ((vorl-closure (x) x) " + std::string(c.filled)
                + ")) v)) " + list + ")"
            : "decline";
        EXPECT_EQ(form_plan(form, "(v y)"), expected) << c.place;
        form = std::string("(let x (list 'a 'b 'c) (set ") + c.place + " (car x)) (car 'x))";
        expected = c.write
            ? "((vorl-closure (x) ((vorl-closure (vorl-compiled-assigned) ((vorl-closure (vorl-compiled-discard) "
              "((lit prim car) (quote x))) "
                + std::string(c.write) + ")) ((lit prim car) x))) " + list + ")"
            : "decline";
        EXPECT_EQ(form_plan(form, "(y)"), expected) << c.place;
    }
    // Any x the value's plan may evaluate keeps the write; a quoted one does not.
    struct Assigned {
        char const* value;
        bool writes;
    };
    Assigned const values[] = {
        { "'x", false },
        { "(car '(x))", false },
        { "(list 'p y)", false },
        { "(if y x 'p)", true },
        { "(let z x z)", true },
        { "(let x 'p x)", true },
        { "(map (fn (e) x) y)", true },
        { "(car (list y x))", true },
    };
    for (auto const& c : values) {
        std::string plan = form_plan(std::string("(let x (list 'a 'b) (set (car x) ") + c.value + ") x)", "(y)");
        ASSERT_NE(plan, "decline") << c.value;
        EXPECT_EQ(plan.find("(lit prim xar)") != std::string::npos, c.writes) << c.value;
    }

    // A walk of the value's plan that runs out of fuel keeps the write.
    Value body = read("(x (list a b) (set (car x) (list y y y y)) x)");
    size_t fuel = 1;
    std::string least;
    while ((least = planned(public_plan_fresh_let_body(*evaluator, body, read("(x y)"), Value(), context(),
                plan_fuel(fuel), sym("t"))))
        == "decline")
        ASSERT_LT(++fuel, 64u);
    EXPECT_NE(least.find("(lit prim xar)"), std::string::npos) << least;
    std::string ample = planned(
        public_plan_fresh_let_body(*evaluator, body, read("(x y)"), Value(), context(), plan_fuel(), sym("t")));
    EXPECT_EQ(ample.find("(lit prim xar)"), std::string::npos) << ample;

    // The filled copy leaves the evaluator generation, and so the cached
    // plan, as they were; every run makes a new list. A write raises it.
    Value form = read("(let x (list 'a 'b) (set (car x) 'c) x)");
    ASSERT_TRUE(evaluator->plan_for(form));
    uint64_t generation = evaluator->generation();
    Value first = MUST(evaluator->evaluate_bel(form));
    EXPECT_EQ(plan_text(*evaluator, first), "(c b)");
    Value second = MUST(evaluator->evaluate_bel(form));
    EXPECT_FALSE(value::identical(first, second));
    EXPECT_EQ(evaluator->generation(), generation);
    ASSERT_TRUE(evaluator->plan_cache() && evaluator->plan_cache()->plan);
    EXPECT_TRUE(value::identical(evaluator->plan_cache()->form, form));
    Value writing = read("(let x (list 'a 'b) (set (car x) (cadr x)) x)");
    ASSERT_TRUE(evaluator->plan_for(writing));
    EXPECT_EQ(plan_text(*evaluator, MUST(evaluator->evaluate_bel(writing))), "(b b)");
    EXPECT_EQ(evaluator->generation(), generation + 1);

    struct Declined {
        char const* form;
        char const* locals;
    };
    Declined const declined[] = {
        { "(let x (list a b) (set (car x) c (cdr x) d) x)", "(a b c d)" },
        { "(let x (list a b) (xar x c) x)", "(a b c)" },
        { "(let x (cons a b) (set (car x) c) x)", "(a b c)" },
        { "(let x (list a b) (set (car x) c) x)", "(a b c set)" },
        { "(let x (list a b) (set (cdr x) c) x)", "(a b c do)" },
        { "(let x (list a b) (set (cdr x) c) x)", "(a b c car)" },
        { "(let x (list a b) (set (car x) c) x)", "(a b c cdr)" },
        { "(let x (list a b) (set (car x) c) x)", "(a b c cadr)" },
        { "(let x (list a) (set (cadr x) c) x)", "(a c)" },
        { "(let x (list) (set (car x) c) x)", "(c)" },
        { "(let x (list) (set (cdr x) c) x)", "(c)" },
        { "(let x (list a b) (set (car x) (f c)) x)", "(a b c f)" },
        { "(let x (list a b) (set (car x) c) (f x))", "(a b c f)" },
    };
    for (auto const& c : declined)
        EXPECT_EQ(form_plan(c.form, c.locals), "decline") << c.form << " with " << c.locals;
    // A local list leaves the fresh-list body alone (the value then declines
    // as a call of a local).
    EXPECT_NE(planned(public_plan_fresh_let_body(*evaluator, read("(x (list a b) (set (car x) c) x)"),
                  read("(x a b c list)"), Value(), context(), plan_fuel(), sym("t"))),
        "decline");
    EXPECT_NE(form_plan("(let x (list a) (set (cdr x) c) x)", "(a c)"), "decline");
}

TEST_F(PlanTest, FreshListBodiesFollowTheLibrary)
{
    auto body = [&](char const* place) {
        std::string args = std::string("(x (list a b) (set ") + place + " c) x)";
        return planned(public_plan_fresh_let_body(
            *evaluator, read(args), read("(x a b c)"), Value(), context(), plan_fuel(), sym("t")));
    };
    EXPECT_NE(body("(cadr x)"), "decline");
    run("(set cadr (fn (x) (car (cdr x))))");
    EXPECT_EQ(body("(cadr x)"), "decline");
    EXPECT_NE(body("(car (cdr x))"), "decline");

    auto changed = [&](char const* change) {
        auto library = testing_support::fresh_library();
        MUST(library->evaluate_bel(MUST(document::read_one(*library, change))));
        auto answer = public_plan_fresh_let_body(*library, MUST(document::read_one(*library, "(x (list a b) (set (car x) c) x)")),
            MUST(document::read_one(*library, "(x a b c)")), Value(), *planning_context(*library), plan_fuel(), sym("t"));
        return answer.ok() && answer.value().is_nil();
    };
    EXPECT_TRUE(changed("(set locfns (cons (list (fn (f) nil) (fn args nil)) locfns))"));
    EXPECT_TRUE(changed("(let old do (mac do args (cons old args)))"));
    EXPECT_TRUE(changed("(let old list (set list (fn args (apply old args))))"));
    EXPECT_TRUE(changed("(set forms (cons (list 'vorl/assign) forms))"));
    EXPECT_FALSE(changed("(def unrelated (x) x)"));
}

TEST_F(PlanTest, PcaseBranchLists)
{
    Value subject = sym("vorl-compiled-subject");
    auto branches = [&](char const* list, size_t fuel = 128) {
        return planned(public_plan_pcase_branches(
            *evaluator, read(list), subject, read("(y)"), Value(), context(), plan_fuel(fuel), sym("t")));
    };
    std::string symbol_test = "((lit prim id) ((lit prim type) vorl-compiled-subject) (quote symbol))";
    std::string char_test = "((lit prim id) ((lit prim type) vorl-compiled-subject) (quote char))";
    EXPECT_EQ(branches("(symbol 'a char 'b 'c)"),
        "(vorl-branch " + symbol_test + " (quote a) (vorl-branch " + char_test + " (quote b) (quote c)))");
    EXPECT_EQ(branches("(symbol 'a char 'b)"),
        "(vorl-branch " + symbol_test + " (quote a) (vorl-branch " + char_test + " (quote b) (quote nil)))");
    EXPECT_EQ(branches("nil"), "(quote nil)");
    EXPECT_EQ(branches("(y)"), "y");
    EXPECT_EQ(branches("(symbol 'a)", 1), "decline");
    EXPECT_EQ(branches("(symbol 'a . b)"), "decline");
    EXPECT_EQ(branches("(symbol . a)"), "decline");
    EXPECT_EQ(branches("(pair 'a)"), "decline");
    // One unit per level, besides the expressions' own.
    auto answer = MUST(public_plan_pcase_branches(
        *evaluator, read("(symbol 'a 'b)"), subject, Value(), Value(), context(), plan_fuel(10), sym("t")));
    size_t left = 0;
    for (Value const* fuel = &answer.cdr(); fuel->is_pair(); fuel = &fuel->cdr())
        ++left;
    EXPECT_EQ(left, 6u);
}

TEST_F(PlanTest, ImmediateExitsOfCccAndCatch)
{
    struct Case {
        char const* form;
        char const* plan;
    };
    Case const cases[] = {
        { "(ccc (fn (k) (k 5)))", "(quote (lit num (+ (t t t t t) (t)) (+ nil (t))))" },
        { "(ccc (fn (k) (k 'a)))", "(quote a)" },
        { "(catch (throw 'a))", "(quote a)" },
        { "(ccc (fn (k) (do (k t) (prn 2))))", "(quote t)" },
        { "(catch (throw nil) (prn 2))", "(quote nil)" },
        { "(ccc (fn (k) (do (do (k \\a)))))", "(quote \\a)" },
        { "(ccc (fn (k) (dyn throw k (throw 'b))))", "(quote b)" },
        { "(catch (do (throw 'a) (prn 2)) (prn 3))", "(quote a)" },
        { "(ccc (fn (k) (do (prn 2) (k 1))))", "none" },
        { "(catch (prn 2) (throw 1))", "none" },
        { "(ccc (fn (k) (k 1) 2))", "none" },
        { "(ccc (fn (k j) (k 1)))", "none" },
        { "(ccc (fn k (k 1)))", "none" },
        { "(ccc (fn (t) (t 1)))", "none" },
        { "(ccc (fn (nil) (nil 1)))", "none" },
        { "(ccc f)", "none" },
        { "(ccc (fn (k) (k 1)) 2)", "none" },
        { "(ccc (fn (k)))", "none" },
        { "(ccc)", "none" },
        { "(ccc (fn (k) (k)))", "none" },
        { "(ccc (fn (k) (k 1 2)))", "none" },
        { "(ccc (fn (k) (k x)))", "none" },
        { "(ccc (fn (k) (k \"ab\")))", "none" },
        { "(catch)", "none" },
        { "(catch (throw 1) . b)", "none" },
        { "(catch (throw (car '(a))))", "none" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(top_plan(c.form), c.plan) << c.form;

    // Each do level costs a unit of fuel, and the exit one more.
    auto ccc = [&](char const* args, size_t fuel) {
        return planned(public_plan_immediate_ccc(*evaluator, read(args), context(), plan_fuel(fuel)));
    };
    EXPECT_EQ(ccc("((fn (k) (do (do (k 'a)))))", 4), "(quote a)");
    EXPECT_EQ(ccc("((fn (k) (do (do (k 'a)))))", 3), "decline");

    // A do that is no longer the library's is no sequence; fn no longer the
    // library's declines every ccc.
    auto changed = [&](char const* change, char const* args) {
        auto library = testing_support::fresh_library();
        MUST(library->evaluate_bel(MUST(document::read_one(*library, change))));
        auto answer = public_plan_immediate_ccc(
            *library, MUST(document::read_one(*library, args)), *planning_context(*library), plan_fuel());
        return answer.ok() && !answer.value().is_nil();
    };
    char const* redo = "(let old do (mac do args (cons old args)))";
    EXPECT_FALSE(changed(redo, "((fn (k) (do (k 1))))"));
    EXPECT_TRUE(changed(redo, "((fn (k) (k 1)))"));
    EXPECT_FALSE(changed("(let old fn (mac fn args (cons old args)))", "((fn (k) (k 1)))"));
}

} // namespace
} // namespace vorl
