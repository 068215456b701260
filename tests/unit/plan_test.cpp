// The plan compiler: its utilities at their bounds, the guards on library
// bindings, the exact plans of the shapes it plans and the shapes it
// declines, the top-level dispatch, and how top-level evaluation uses plans
// and their cache. That plans compute what the Bel-level evaluator computes
// is plan_differential_test.cpp's subject.
#include "plan_fixture.h"

#include <vector>

namespace vorl {
namespace {

using namespace compiled::plan;
using testing_support::plan_text;
using testing_support::PlanTest;

Value sym(std::string_view text) { return value::symbol(text); }

// The key kI.
std::string key_name(size_t index)
{
    std::string name = std::to_string(index);
    name.insert(name.begin(), 'k');
    return name;
}

Value t() { return sym("t"); }

// A list of [count] cells (kI . I), I counting from 1, the last keyed [last].
Value cells(size_t count, std::string_view last)
{
    std::vector<Value> entries;
    for (size_t index = 1; index <= count; ++index) {
        std::string key = index == count ? std::string(last) : key_name(index);
        entries.push_back(Value::pair(sym(key), sym(std::to_string(index))));
    }
    return Value::list(std::move(entries));
}

TEST_F(PlanTest, CellLookupStopsAtItsFuel)
{
    Value budget = value::PUBLIC_LOOKUP_FUEL();
    EXPECT_EQ(bare(public_plan_cell(*evaluator, sym("x"), Value(), Value())), "nil");
    EXPECT_EQ(bare(public_plan_cell(*evaluator, sym("x"), cells(1, "x"), Value())), "error: public-plan-lookup-budget");
    EXPECT_EQ(bare(public_plan_cell(*evaluator, sym("x"), cells(512, "x"), budget)), "(x . 512)");
    EXPECT_EQ(bare(public_plan_cell(*evaluator, sym("y"), cells(512, "x"), budget)), "nil");
    EXPECT_EQ(bare(public_plan_cell(*evaluator, sym("x"), cells(513, "x"), budget)), "error: public-plan-lookup-budget");
    // The earlier of two cells; names compare by text, not by object.
    Value twice = read("((a . 1) (b . 2) (a . 3))");
    auto found = MUST(public_plan_cell(*evaluator, sym("a"), twice, budget));
    EXPECT_EQ(found.object(), twice.car().object());
    // A cell that is not a pair, or a dotted list, is malformed data.
    EXPECT_EQ(bare(public_plan_cell(*evaluator, sym("a"), read("(x)"), budget)), "error: expected a pair");
    EXPECT_EQ(bare(public_plan_cell(*evaluator, sym("a"), read("((b . 1) . c)"), budget)), "error: expected a pair");
}

TEST_F(PlanTest, SmallUtilities)
{
    Value fuel = read("(f)");
    EXPECT_EQ(bare(public_plan_quote(Value(), fuel)), "((quote nil) f)");
    EXPECT_EQ(bare(public_plan_member(Value(), read("(a nil b)"))), "t");
    EXPECT_EQ(bare(public_plan_member(sym("a"), Value())), "nil");
    EXPECT_EQ(bare(public_plan_member(sym("a"), read("(b . c)"))), "error: expected a pair");

    struct Case {
        char const* value;
        size_t fuel;
        char const* string;
        char const* proper;
    };
    Case const cases[] = {
        { "nil", 0, "t", "t" },
        { "\"abc\"", 3, "t", "t" },
        { "\"abc\"", 2, "nil", "nil" },
        { "(\\a b)", 5, "nil", "t" },
        { "(\\a . \\b)", 5, "nil", "nil" },
        { "(a . b)", 5, "nil", "nil" },
        { "(a b c)", 2, "nil", "nil" },
    };
    for (auto const& c : cases) {
        Value x = read(c.value);
        EXPECT_EQ(bare(public_plan_string(x, plan_fuel(c.fuel))), c.string) << c.value;
        EXPECT_EQ(bare(public_plan_proper_list(x, plan_fuel(c.fuel))), c.proper) << c.value;
    }
    // A cyclic list answers within its fuel.
    Value cycle = read("(\\a \\b)");
    cycle.cdr().as_pair().set_cdr(cycle);
    EXPECT_EQ(bare(public_plan_string(cycle, plan_fuel(128))), "nil");
    EXPECT_EQ(bare(public_plan_proper_list(cycle, plan_fuel(128))), "nil");
    cycle.cdr().as_pair().set_cdr(Value());

    EXPECT_EQ(bare(public_plan_first_true(read("(nil nil 3 4)"))), "(lit num (+ (t t t) (t)) (+ nil (t)))");
    EXPECT_EQ(bare(public_plan_first_true(read("(nil nil)"))), "nil");
}

TEST_F(PlanTest, SameSyntax)
{
    EXPECT_EQ(bare(public_plan_same_syntax(read("(a (b \\c) d)"), read("(a (b \\c) d)"))), "t");
    EXPECT_EQ(bare(public_plan_same_syntax(read("(a b)"), read("(a b c)"))), "nil");
    EXPECT_EQ(bare(public_plan_same_syntax(read("(a . b)"), read("(a . b)"))), "t");
    EXPECT_EQ(bare(public_plan_same_syntax(read("a"), read("(a)"))), "nil");
    // Two closures with one definition are different atoms.
    Value car_closure = *evaluator->globals().find("cadr");
    EXPECT_EQ(bare(public_plan_same_syntax(car_closure, car_closure)), "t");
    EXPECT_EQ(bare(public_plan_same_syntax(car_closure, *evaluator->globals().find("cddr"))), "nil");

    // Nesting in the car position 200,000 deep, with a difference at the
    // bottom: the walk keeps its own stack.
    auto deep = [](std::string_view leaf) {
        Value tree = sym(leaf);
        for (int level = 0; level < 200000; ++level)
            tree = Value::list({ std::move(tree), sym("x") });
        return tree;
    };
    EXPECT_EQ(bare(public_plan_same_syntax(deep("a"), deep("a"))), "t");
    EXPECT_EQ(bare(public_plan_same_syntax(deep("a"), deep("b"))), "nil");
}

TEST_F(PlanTest, ParameterLists)
{
    struct Case {
        char const* params;
        char const* arity;
        size_t fuel;
        char const* answer;
    };
    Case const cases[] = {
        { "(a b)", "(1 2)", 128, "t" },
        { "nil", "nil", 0, "t" },
        { "(a b)", "(1)", 128, "nil" },
        { "(a)", "(1 2)", 128, "nil" },
        { "(a . r)", "(1 2)", 128, "nil" },
        { "r", "(1)", 128, "nil" },
        { "(a (o b))", "(1 2)", 128, "nil" },
        { "((a b))", "(1)", 128, "nil" },
        { "(a a)", "(1 2)", 128, "nil" },
        { "(a b c)", "(1 2 3)", 3, "t" },
        { "(a b c)", "(1 2 3)", 2, "nil" },
        { "(vorl-callback-first)", "(1)", 128, "t" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(bare(public_plan_parameters(read(c.params), read(c.arity), Value(), plan_fuel(c.fuel))), c.answer)
            << c.params;
    }
    for (char const* name : { "t", "o", "apply", "nil", "quote", "vorl-branch", "vorl-closure", "vorl-compiled-self",
             "vorl-compiled-target", "vorl-compiled-assigned", "vorl-compiled-discard", "vorl-compiled-pattern",
             "vorl-compiled-subject" }) {
        Value params = Value::list({ sym("a"), name == std::string_view("nil") ? Value() : sym(name) });
        EXPECT_EQ(bare(public_plan_parameters(params, read("(1 2)"), Value(), plan_fuel(128))), "nil") << name;
    }
    // A name already bound by the caller's pattern is refused too.
    EXPECT_EQ(bare(public_plan_parameters(read("(a)"), read("(1)"), read("(b a)"), plan_fuel(128))), "nil");

    Value locals = read("(x)");
    Value bound = MUST(public_plan_bind_locals(read("(a b)"), locals));
    EXPECT_EQ(bare(bound), "(a b x)");
    EXPECT_EQ(bound.cdr().cdr().object(), locals.object());
    EXPECT_EQ(MUST(public_plan_bind_locals(Value(), locals)).object(), locals.object());
}

class PlanShapes : public PlanTest {
protected:
    PlanShapes()
    {
        for (char const* definition : {
                 "(set gb 'v)",
                 "(def f2 (a b) (g2 a b))",
                 "(def g2 (x y) (join x y))",
                 "(def spin (n) (if n (spin (cdr n)) 'done))",
                 "(def grow (n) (if n (join t (grow (cdr n))) nil))",
                 "(def zero () 'z)",
                 "(def ping (n) (if n (pong (cdr n)) 'ping))",
                 "(def pong (n) (if n (ping (cdr n)) 'pong))",
                 "(def rest-args args args)",
                 "(def optional (a (o b)) a)",
                 "(def nested ((a b)) a)",
                 "(def twice (a a) a)",
                 "(def two-bodies (a) (car a) a)",
                 "(set captured (let y 1 (fn (x) y)))",
                 "(mac swap (a b) (list 'list b a))",
             })
            run(definition);
    }
};

TEST_F(PlanShapes, PlannedForms)
{
    struct Case {
        char const* form;
        char const* locals;
        char const* plan;
    };
    Case const cases[] = {
        { "t", "nil", "(quote t)" },
        { "o", "(o)", "(quote o)" },
        { "\\a", "nil", "(quote \\a)" },
        { "x", "(x)", "x" },
        { "gb", "nil", "(quote v)" },
        { "gb", "(gb)", "gb" },
        { "\"ab\"", "nil", "(quote (\\a \\b))" },
        { "2", "nil", "(quote (lit num (+ (t t) (t)) (+ nil (t))))" },
        { "(quote a)", "nil", "(quote a)" },
        { "(car x)", "(x)", "((lit prim car) x)" },
        { "(type (id x 'a))", "(x)", "((lit prim type) ((lit prim id) x (quote a)))" },
        { "(join)", "nil", "((lit prim join))" },
        { "(if a b c)", "(a b c)", "(vorl-branch a b c)" },
        { "(if a gb c)", "(a c)", "(vorl-branch a (quote v) c)" },
        { "(let x 'p (car x))", "nil", "((vorl-closure (x) ((lit prim car) x)) (quote p))" },
        { "(let x (cdr x) x)", "(x)", "((vorl-closure (x) x) ((lit prim cdr) x))" },
        { "(list a 'b)", "(a)", "((lit prim join) a ((lit prim join) (quote b) nil))" },
        { "(list)", "nil", "nil" },
        { "(f2 'p 'q)", "nil",
            "((vorl-closure (vorl-compiled-target) (vorl-compiled-target vorl-compiled-target (quote p) (quote q))) "
            "(vorl-closure (vorl-compiled-self a b) "
            "((vorl-closure (vorl-compiled-target) (vorl-compiled-target vorl-compiled-target a b)) "
            "(vorl-closure (vorl-compiled-self x y) ((lit prim join) x y)))))" },
        { "(spin xs)", "(xs)",
            "((vorl-closure (vorl-compiled-target) (vorl-compiled-target vorl-compiled-target xs)) "
            "(vorl-closure (vorl-compiled-self n) "
            "(vorl-branch n (vorl-compiled-self vorl-compiled-self ((lit prim cdr) n)) (quote done))))" },
        { "(zero)", "nil",
            "((vorl-closure (vorl-compiled-target) (vorl-compiled-target vorl-compiled-target)) "
            "(vorl-closure (vorl-compiled-self) (quote z)))" },
        { "(pcase x symbol 'one char 'two)", "(x)",
            "((vorl-closure (vorl-compiled-subject) "
            "(vorl-branch ((lit prim id) ((lit prim type) vorl-compiled-subject) (quote symbol)) (quote one) "
            "(vorl-branch ((lit prim id) ((lit prim type) vorl-compiled-subject) (quote char)) (quote two) (quote nil)))) x)" },
        { "(pcase x number 'n stream 's 'other)", "(x)",
            "((vorl-closure (vorl-compiled-subject) "
            "(vorl-branch (#<vorl/number-shape> vorl-compiled-subject) (quote n) "
            "(vorl-branch ((lit prim id) ((lit prim type) vorl-compiled-subject) (quote stream)) (quote s) (quote other)))) x)" },
        // Literals come before locals; a local named car is a variable.
        { "(let car 'x car)", "nil", "((vorl-closure (car) car) (quote x))" },
        { "(let if 'y (if if 1 2))", "nil",
            "((vorl-closure (if) (vorl-branch if (quote (lit num (+ (t) (t)) (+ nil (t)))) "
            "(quote (lit num (+ (t t) (t)) (+ nil (t)))))) (quote y))" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(form_plan(c.form, c.locals), c.plan) << c.form;
}

TEST_F(PlanShapes, DeclinedForms)
{
    struct Case {
        char const* form;
        char const* locals;
    };
    Case const cases[] = {
        { "(f 1)", "(f)" },
        { "((fn (x) x) 1)", "nil" },
        { "(\"ab\" 1)", "nil" },
        { "(where x)", "(x)" },
        { "(and a b)", "(a b)" },
        { "(thread x)", "(x)" },
        { "(quote)", "nil" },
        { "(quote a b)", "nil" },
        { "(if)", "nil" },
        { "(if a)", "(a)" },
        { "(if a b)", "(a b)" },
        { "(if a b c d)", "(a b c d)" },
        { "(if a b c d e)", "(a b c d e)" },
        { "(if a b . c)", "(a b c)" },
        { "(if (f 1) a b)", "(f a b)" },
        { "(let x 'p)", "nil" },
        { "(let x 'p a b c)", "(a b c)" },
        { "(let x 'p a . b)", "(a b)" },
        { "(let (a b) v e)", "(v e car)" },
        { "(let t 1 e)", "(e)" },
        { "(let o 1 e)", "(e)" },
        { "(let vorl-closure 1 e)", "(e)" },
        { "(let fn 1 fn)", "nil" },
        { "(let x 1 x)", "(fn)" },
        { "(list a (f 1))", "(a f)" },
        { "(car a . b)", "(a b)" },
        { "(xar p v)", "(p v)" },
        { "(swap a b)", "(a b)" },
        { "(grow xs)", "(xs)" },
        { "(ping xs)", "(xs)" },
        { "(f2 'p)", "nil" },
        { "(f2 'p 'q 'r)", "nil" },
        { "(rest-args 1)", "nil" },
        { "(optional 1 2)", "nil" },
        { "(nested '(1 2))", "nil" },
        { "(twice 1 2)", "nil" },
        { "(two-bodies '(a))", "nil" },
        { "(captured 1)", "nil" },
        { "(pcase x)", "(x)" },
        { "(pcase x 'd)", "(x)" },
        { "(pcase x atom 1)", "(x)" },
        { "(pcase x symbol 1 pair 2)", "(x)" },
        { "(pcase x char 1)", "(x char)" },
        { "(pcase x symbol 1 . 2)", "(x)" },
        { "(vorl-branch a b c)", "(a b c)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(form_plan(c.form, c.locals), "decline") << c.form;
    // An unbound name is looked for to the end of globe, which may hold more
    // cells than the lookup fuel: then the plan fails instead, which the top
    // level takes as no plan all the same.
    for (char const* form : { "unbound-name", "(unbound-function 1)" }) {
        std::string answer = form_plan(form, "nil");
        EXPECT_TRUE(answer == "decline" || answer == "error: public-plan-lookup-budget") << form << ": " << answer;
    }
}

TEST_F(PlanShapes, SelfCallsOnlyInTailPositions)
{
    Value globe = context().car();
    auto definition = [&](char const* name) {
        return MUST(public_plan_cell(*evaluator, sym(name), globe, value::PUBLIC_LOOKUP_FUEL())).cdr();
    };
    Value spin = definition("spin");
    Value args = read("(x)");
    auto call = [&](Value enclosing, Value tail) {
        return planned(public_plan_operator(*evaluator, sym("spin"), args, enclosing, context(), plan_fuel(), tail));
    };
    EXPECT_EQ(call(Value::list({ spin }), t()), "(vorl-compiled-self vorl-compiled-self x)");
    EXPECT_EQ(call(Value::list({ spin }), Value()), "decline");
    EXPECT_EQ(call(Value::list({ definition("grow"), spin }), t()), "decline");
    // A primitive other than the five, and a macro, decline as operators.
    EXPECT_EQ(planned(public_plan_operator(*evaluator, sym("xar"), args, Value(), context(), plan_fuel(), t())), "decline");
    EXPECT_EQ(planned(public_plan_operator(*evaluator, sym("swap"), args, Value(), context(), plan_fuel(), t())), "decline");
    // The operator of a primitive call is the very list globe holds.
    Value car_call = MUST(public_plan_operator(*evaluator, sym("car"), args, Value(), context(), plan_fuel(), t()));
    EXPECT_EQ(car_call.car().car().object(), definition("car").object());
}

TEST_F(PlanShapes, Callbacks)
{
    auto callback = [&](char const* fn, char const* arity, char const* locals = "nil") {
        return planned(public_plan_callback(*evaluator, read(fn), read(arity), read(locals), Value(), context(), plan_fuel()));
    };
    EXPECT_EQ(callback("(fn (x) (car x))", "(xs)"), "(vorl-closure (x) ((lit prim car) x))");
    EXPECT_EQ(callback("(fn (x y) (join x y))", "(xs ys)"), "(vorl-closure (x y) ((lit prim join) x y))");
    EXPECT_EQ(callback("(fn (x) (join x y))", "(xs)", "(y)"), "(vorl-closure (x) ((lit prim join) x y))");
    EXPECT_EQ(callback("(fn (x) x)", "(xs ys)"), "decline");
    EXPECT_EQ(callback("(fn (x y) x)", "(t)"), "decline");
    EXPECT_EQ(callback("(fn (x) a b)", "(t)"), "decline");
    EXPECT_EQ(callback("(fn (x) x)", "(t)", "(fn)"), "decline");
    EXPECT_EQ(callback("car", "(t)"), "decline");
}

TEST_F(PlanShapes, LibraryCalls)
{
    run("(set same-cons cons)");
    struct Case {
        char const* form;
        char const* locals;
        char const* plan;
    };
    Case const cases[] = {
        // = with a quoted atom is id.
        { "(= x 'a)", "(x)", "((lit prim id) x (quote a))" },
        { "(= 'a x)", "(x)", "((lit prim id) (quote a) x)" },
        { "(= nil x)", "(x)", "((lit prim id) (quote nil) x)" },
        { "(= \\a x)", "(x)", "((lit prim id) (quote \\a) x)" },
        { "(= x gb)", "(x)", "((lit prim id) x (quote v))" },
        { "(= 1 x)", "(x)", "decline" },
        { "(= \"ab\" x)", "(x)", "decline" },
        { "(= '(a) x)", "(x)", "decline" },
        { "(= x y)", "(x y)", "decline" },
        { "(= x)", "(x)", "decline" },
        { "(= 'a 'b 'c)", "nil", "decline" },
        // do with a literal atom last.
        { "(do (car x) t)", "(x)", "((vorl-closure (vorl-compiled-discard) (quote t)) ((lit prim car) x))" },
        { "(do (car x) nil)", "(x)", "((vorl-closure (vorl-compiled-discard) (quote nil)) ((lit prim car) x))" },
        { "(do (car x) o)", "(x)", "((vorl-closure (vorl-compiled-discard) (quote o)) ((lit prim car) x))" },
        { "(do (car x) apply)", "(x)", "((vorl-closure (vorl-compiled-discard) (quote apply)) ((lit prim car) x))" },
        { "(do (car x) \\a)", "(x)", "((vorl-closure (vorl-compiled-discard) (quote \\a)) ((lit prim car) x))" },
        { "(do (car x) 1)", "(x)", "decline" },
        { "(do (car x) \"s\")", "(x)", "decline" },
        { "(do (car x) 'a)", "(x)", "decline" },
        { "(do (car x) a)", "(x a)", "decline" },
        { "(do t)", "nil", "decline" },
        { "(do)", "nil", "decline" },
        { "(do a b t)", "(a b)", "decline" },
        { "(do (f 1) t)", "(f)", "decline" },
        // Direct calls of the library's host closures.
        { "(append x y)", "(x y)", "(#<append> x y)" },
        { "(cons a b c)", "(a b c)", "(#<cons> a b c)" },
        { "(same-cons a b)", "(a b)", "(#<cons> a b)" },
        { "(get 'a kvs)", "(kvs)", "(#<get> (quote a) kvs)" },
        { "(get gb kvs)", "(kvs)", "(#<get> (quote v) kvs)" },
        { "(get k kvs id)", "(k kvs)", "(#<get> k kvs (quote #<prim id>))" },
        { "(get k kvs)", "(k kvs)", "decline" },
        { "(get (car k) kvs)", "(k kvs)", "decline" },
        { "(get '(a) kvs)", "(kvs)", "decline" },
        { "(get k kvs =)", "(k kvs)", "decline" },
        { "(get k kvs f)", "(k kvs f)", "decline" },
        { "(get k)", "(k)", "decline" },
        { "(get k kvs id x)", "(k kvs x)", "decline" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(form_plan(c.form, c.locals), c.plan) << c.form;

    // A copy of a definition is not the library's function: its body is
    // planned inline instead.
    run("(set other-cons (list 'lit 'clo nil (car (cdr (cdr (cdr cons)))) (car (cdr (cdr (cdr (cdr cons)))))))");
    EXPECT_EQ(form_plan("(other-cons a b)", "(a b)").find("#<cons>"), std::string::npos);
}

TEST_F(PlanShapes, MapAndFind)
{
    struct Case {
        char const* form;
        char const* locals;
        char const* plan;
    };
    Case const cases[] = {
        { "(map (fn (x) (car x)) xs)", "(xs)",
            "(#<vorl/compiled-map> (vorl-closure (x) ((lit prim car) x)) ((lit prim join) xs nil))" },
        { "(map car xs)", "(xs)",
            "(#<vorl/compiled-map> (vorl-closure (vorl-callback-first) ((lit prim car) vorl-callback-first)) "
            "((lit prim join) xs nil))" },
        { "(map join xs ys)", "(xs ys)",
            "(#<vorl/compiled-map> (vorl-closure (vorl-callback-first vorl-callback-second) "
            "((lit prim join) vorl-callback-first vorl-callback-second)) "
            "((lit prim join) xs ((lit prim join) ys nil)))" },
        { "(map (fn (a b c) a) xs xs xs)", "(xs)",
            "(#<vorl/compiled-map> (vorl-closure (a b c) a) "
            "((lit prim join) xs ((lit prim join) xs ((lit prim join) xs nil))))" },
        { "(find (fn (x) (id x 'b)) xs)", "(xs)",
            "(#<vorl/compiled-find> (vorl-closure (x) ((lit prim id) x (quote b))) xs)" },
        { "(map car)", "nil", "decline" },
        { "(map join xs xs xs)", "(xs)", "decline" },
        { "(map f xs)", "(f xs)", "decline" },
        { "(map if xs)", "(xs)", "decline" },
        { "(map (fn (x y) x) xs)", "(xs)", "decline" },
        { "(find no xs)", "(xs)", "decline" },
        { "(find (fn (x) x) xs ys)", "(xs ys)", "decline" },
        { "(find (fn (x) x))", "nil", "decline" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(form_plan(c.form, c.locals), c.plan) << c.form;

    // map and find are the library's only while some is.
    run("(let old some (set some (fn (f xs) (old f xs))))");
    EXPECT_EQ(planned(public_plan_map(*evaluator, read("(car xs)"), read("(xs)"), Value(), context(), plan_fuel())), "decline");
    EXPECT_EQ(planned(public_plan_find(*evaluator, read("((fn (x) x) xs)"), read("(xs)"), Value(), context(), plan_fuel())), "decline");
}

TEST_F(PlanShapes, LibraryCallsFollowTheLibrary)
{
    auto call = [&](char const* form) { return bare(public_plan_library_call(*evaluator, MUST(public_plan_cell(*evaluator, read(form).car(), context().car(), value::PUBLIC_LOOKUP_FUEL())).cdr(), read(form).cdr(), context())); };
    EXPECT_EQ(call("(cons a b)"), "(#<cons> a b)");
    EXPECT_EQ(call("(list a b)"), "(#<list> a b)");
    EXPECT_EQ(call("(get 'a kvs)"), "(#<get> (quote a) kvs)");
    // The direct call relies on what the library's definition reaches:
    // cons is a reduce, append and list copy with vorl/append-onto.
    run("(let old reduce (set reduce (fn (f xs) (old f xs))))");
    EXPECT_EQ(call("(cons a b)"), "nil");
    EXPECT_EQ(call("(append a b)"), "(#<append> a b)");
    EXPECT_EQ(call("(list a b)"), "(#<list> a b)");
    EXPECT_EQ(form_plan("(= x 'a)", "(x)"), "decline"); // the library guard no longer holds
    run("(def vorl/append-onto (lists acc) 'mine)");
    EXPECT_EQ(call("(append a b)"), "nil");
    EXPECT_EQ(call("(list a b)"), "nil");
}

TEST_F(PlanShapes, LibraryCallsNeedTheirPrimitives)
{
    run("(let old join (set join (fn (a b) (old a b))))");
    for (char const* form : { "(cons a b)", "(append a b)" })
        EXPECT_EQ(bare(public_plan_library_call(*evaluator,
                      MUST(public_plan_cell(*evaluator, read(form).car(), context().car(), value::PUBLIC_LOOKUP_FUEL())).cdr(),
                      read("(a b)"), context())),
            "nil")
            << form;
}

TEST_F(PlanTest, ExitValuesAndContinuationBodies)
{
    auto exit = [&](char const* value) { return planned(public_plan_exit_value(*evaluator, read(value), context(), plan_fuel())); };
    EXPECT_EQ(exit("'a"), "(quote a)");
    EXPECT_EQ(exit("t"), "(quote t)");
    EXPECT_EQ(exit("nil"), "(quote nil)");
    EXPECT_EQ(exit("\\a"), "(quote \\a)");
    EXPECT_EQ(exit("x"), "decline");
    EXPECT_EQ(exit("\"abc\""), "decline");
    EXPECT_EQ(exit("(car y)"), "decline");

    auto body = [&](char const* form) {
        return planned(public_plan_ccc_body(*evaluator, read(form), sym("k"), context(), plan_fuel()));
    };
    EXPECT_EQ(body("(k 'a)"), "(quote a)");
    EXPECT_EQ(body("(do (k 'a) (prn 2))"), "(quote a)");
    EXPECT_EQ(body("(do (do (k 'a)))"), "(quote a)");
    EXPECT_EQ(body("(dyn throw k (throw 5))"), "(quote (lit num (+ (t t t t t) (t)) (+ nil (t))))");
    EXPECT_EQ(body("(dyn throw k (k 5))"), "decline");
    EXPECT_EQ(body("(dyn throw 1 (throw 5))"), "decline");
    EXPECT_EQ(body("(dyn t k (t 5))"), "decline");
    EXPECT_EQ(body("(dyn throw k)"), "decline");
    EXPECT_EQ(body("(dyn throw k 1 2)"), "decline");
    EXPECT_EQ(body("(do (prn 2) (k 1))"), "decline");
    EXPECT_EQ(body("(k)"), "decline");
    EXPECT_EQ(body("(k 1 2)"), "decline");
    EXPECT_EQ(body("(k x)"), "decline");
}

TEST_F(PlanTest, TopLevelDispatch)
{
    EXPECT_EQ(top_plan("(apply or '(nil nil c d))"), "(quote c)");
    EXPECT_EQ(top_plan("(apply or '(nil nil))"), "(quote nil)");
    EXPECT_EQ(top_plan("(apply or '())"), "(quote nil)");
    EXPECT_EQ(top_plan("(apply or '(t))"), "(quote t)");
    EXPECT_EQ(top_plan("(apply or '(nil (a b)))"), "(quote (a b))");
    for (char const* form : { "(apply or xs)", "(apply or (list a b))", "(apply or '(a) '(b))", "(apply and '(a))",
             "(apply or)", "(apply or '(a . b))" })
        EXPECT_EQ(top_plan(form), "none") << form;
    // The element of the quoted list itself, with one unit of fuel spent.
    Value form = read("(apply or '(nil (a b)))");
    Value answer = MUST(public_plan_apply_or(*evaluator, form.cdr(), context(), plan_fuel()));
    EXPECT_EQ(answer.car().cdr().car().object(), form.cdr().cdr().car().cdr().car().cdr().car().object());
    size_t left = 0;
    for (Value const* fuel = &answer.cdr(); fuel->is_pair(); fuel = &fuel->cdr())
        ++left;
    EXPECT_EQ(left, 127u);

    // 128 forms plan; the 129th needs fuel there is none of. The quoted list
    // of apply or counts against the fuel as well.
    auto items = [](size_t count, char const* item) {
        std::string text;
        for (size_t index = 0; index < count; ++index)
            text += std::string(" ") + item;
        return text;
    };
    EXPECT_NE(top_plan("(list" + items(127, "'a") + ")"), "none");
    EXPECT_EQ(top_plan("(list" + items(128, "'a") + ")"), "none");
    EXPECT_EQ(top_plan("(apply or '(" + items(128, "nil") + "))"), "(quote nil)");
    EXPECT_EQ(top_plan("(apply or '(" + items(129, "nil") + "))"), "none");
    // Heads that plan only at the top level.
    EXPECT_NE(top_plan("(nof 2 'a)"), "none");
    EXPECT_EQ(top_plan("(ccc (fn (k) (k 'a)))"), "(quote a)");
    EXPECT_EQ(top_plan("(do 'a t)"), "((vorl-closure (vorl-compiled-discard) (quote t)) (quote a))");
}

TEST_F(PlanTest, GuardsFollowTheLibrary)
{
    auto binding = [&](char const* name) { return bare(public_plan_current_library_binding(*evaluator, sym(name), context())); };
    auto entry = [&](char const* name) { return bare(public_plan_form_entry(*evaluator, sym(name), context())); };
    auto builtin = [&](char const* name) { return bare(public_plan_builtin_form(*evaluator, sym(name), context())); };
    EXPECT_EQ(binding("car"), "t");
    EXPECT_EQ(binding("map"), "t");
    EXPECT_EQ(context().cdr().cdr().cdr().cdr().car().is_symbol("t"), true);
    EXPECT_EQ(entry("if").substr(0, 4), "(if ");
    EXPECT_EQ(entry("car"), "nil");
    EXPECT_EQ(builtin("ccc").substr(0, 5), "(ccc ");
    EXPECT_EQ(builtin("map"), "nil");
    // The built-in table holds the forms plans rely on, and none of the heads
    // they give a library meaning, which would never plan otherwise.
    EXPECT_EQ(builtin("dyn").substr(0, 5), "(dyn ");
    for (char const* name : { "pcase", "=", "find", "map", "let", "list", "fn", "do", "set", "catch", "or", "apply",
             "nof", "sort", "read", "+", "/", "<", "car", "cdr", "join", "id", "type" })
        EXPECT_EQ(entry(name), "nil") << name;

    // Every name a guard compares stands in the library's own copy of globe.
    for (char const* name : { "fn", "let", "list", "map", "find", "some", "pcase", "symbol", "char", "stream", "number",
             "nof", "rand", "do", "sort", "of", "len", "read", "+", "/", "<", ">", "<=", ">=", "or", "catch", "set",
             "locfns", "car", "cdr", "cadr" })
        EXPECT_EQ(binding(name), "t") << name;

    // Bel code cannot set car back once car is changed (the library's
    // macros use it), so the test puts the value back itself.
    Value cell = MUST(public_plan_cell(*evaluator, sym("car"), context().car(), value::PUBLIC_LOOKUP_FUEL()));
    Value saved = cell.cdr();
    run("(set car (fn (x) x))");
    EXPECT_EQ(binding("car"), "nil");
    EXPECT_TRUE(context().cdr().cdr().cdr().cdr().car().is_nil()); // the library guard
    cell.as_pair().set_cdr(saved);
    evaluator->note_pair_store(cell.as_pair());
    EXPECT_EQ(binding("car"), "t");
    run("(def mine (x) x)");
    EXPECT_EQ(binding("mine"), "nil");
    std::string unbound = binding("no-such-name");
    EXPECT_TRUE(unbound == "nil" || unbound == "error: public-plan-lookup-budget") << unbound;

    // A registration in globe's forms counts as a special form.
    run("(set forms (cons (list 'if) forms))");
    EXPECT_EQ(entry("if"), "(if)");
    EXPECT_EQ(builtin("if"), "nil");
}

TEST_F(PlanTest, GuardsFailPastTheLookupFuel)
{
    // A globe whose cell of car is the 513th.
    std::vector<Value> entries;
    for (int index = 0; index < 512; ++index)
        entries.push_back(Value::pair(sym(key_name(index)), Value()));
    Value ctx = context();
    Value globe = ctx.car();
    Value cell = MUST(public_plan_cell(*evaluator, sym("car"), globe, value::PUBLIC_LOOKUP_FUEL()));
    entries.push_back(cell);
    Value far = Value::list(std::move(entries));
    Value far_ctx = Value::pair(far, ctx.cdr());
    EXPECT_EQ(bare(public_plan_current_library_binding(*evaluator, sym("car"), far_ctx)), "error: public-plan-lookup-budget");
    // With forms beyond the fuel, every form guard fails.
    EXPECT_EQ(bare(public_plan_form_entry(*evaluator, sym("if"), far_ctx)), "error: public-plan-lookup-budget");

    // Without vorl/printer-globe the binding guard fails for every name.
    auto bare_evaluator = evaluator::Evaluator::create_empty();
    EXPECT_EQ(bare(public_plan_current_library_binding(*bare_evaluator, sym("car"), ctx)), "error: unbound symbol: vorl/printer-globe");
}

// The calls of the plan compiler made through an evaluator's hook.
size_t planner_calls = 0;

std::optional<Value> counting_planner(evaluator::Evaluator& evaluator, Value form)
{
    ++planner_calls;
    return make_public_plan(evaluator, std::move(form));
}

TEST_F(PlanTest, TopLevelEvaluationCachesOnePlan)
{
    auto hooks = evaluator->hooks();
    hooks.plan = counting_planner;
    evaluator->set_hooks(hooks);
    auto value = [&](Value const& form) { return plan_text(*evaluator, MUST(evaluator->evaluate_bel(form))); };

    Value form = read("(car '(a b))");
    planner_calls = 0;
    EXPECT_EQ(value(form), "a");
    EXPECT_EQ(value(form), "a");
    EXPECT_EQ(planner_calls, 1u);
    // Another object with the same text is another form.
    EXPECT_EQ(value(read("(car '(a b))")), "a");
    EXPECT_EQ(planner_calls, 2u);

    // A form without a plan is remembered as such.
    Value unplanned = read("(and 'a 'b)");
    EXPECT_EQ(value(unplanned), "b");
    EXPECT_EQ(value(unplanned), "b");
    EXPECT_EQ(planner_calls, 3u);
    ASSERT_TRUE(evaluator->plan_cache());
    EXPECT_FALSE(evaluator->plan_cache()->plan);

    // A plan that fails is not run again: the form then counts as having
    // none until something changes.
    Value failing = read("(car 'a)");
    EXPECT_TRUE(evaluator->plan_for(failing));
    EXPECT_TRUE(evaluator->evaluate_bel(failing).is_error());
    ASSERT_TRUE(evaluator->plan_cache());
    EXPECT_FALSE(evaluator->plan_cache()->plan);
    EXPECT_FALSE(evaluator->plan_for(failing));
    EXPECT_TRUE(evaluator->evaluate_bel(failing).is_error());
    EXPECT_EQ(planner_calls, 4u);

    // A change of Bel data makes the entry stale.
    MUST(evaluator->evaluate_bel(read("(set changed t)")));
    planner_calls = 0;
    EXPECT_EQ(value(form), "a");
    EXPECT_EQ(planner_calls, 1u);

    // Atoms never reach the planner or its cache.
    EXPECT_EQ(value(read("t")), "t");
    EXPECT_EQ(planner_calls, 1u);
    EXPECT_EQ(evaluator->plan_cache()->form.object(), form.object());
}

TEST_F(PlanTest, NoPlansWhileTheLibraryIsNotCurrent)
{
    Value form = read("(car '(a b))");
    EXPECT_TRUE(evaluator->plan_for(form));

    auto interpreted = testing_support::fresh_library(true);
    EXPECT_FALSE(interpreted->plan_for(MUST(document::read_one(*interpreted, "(car '(a b))"))));
    EXPECT_FALSE(interpreted->plan_cache());

    // A global defined on the host, a forms rebound in globe, library data
    // changed: each leaves the form to the Bel-level evaluator.
    auto stale = [](auto change) {
        auto library = testing_support::fresh_library();
        Value form = MUST(document::read_one(*library, "(car '(a b))"));
        change(*library);
        return !library->plan_for(form);
    };
    EXPECT_TRUE(stale([](evaluator::Evaluator& e) { e.bind_global(Name::make("host-only"), Value()); }));
    EXPECT_TRUE(stale([](evaluator::Evaluator& e) { MUST(e.evaluate_bel(MUST(document::read_one(e, "(set forms (cons (list 'new) forms))")))); }));
    EXPECT_TRUE(stale([](evaluator::Evaluator& e) {
        MUST(e.evaluate_bel(MUST(document::read_one(e, "(let c (cdr (get 'car globe)) (xar c (car c)))"))));
    }));
    EXPECT_FALSE(stale([](evaluator::Evaluator& e) { MUST(e.evaluate_bel(MUST(document::read_one(e, "(def unrelated (x) x)")))); }));
}

TEST_F(PlanTest, TailLoopRunsAsAPlan)
{
    run("(def spin (n) (if n (spin (cdr n)) 'done))");
    run("(def times10 (xs) (append xs xs xs xs xs xs xs xs xs xs))");
    run("(set rounds (times10 (times10 (times10 '(t t t t t t t t t t)))))");
    auto plan = evaluator->plan_for(read("(spin rounds)"));
    ASSERT_TRUE(plan);
    auto value = evaluator->runtime_form(*plan);
    ASSERT_TRUE(value.ok()) << value.error().message;
    EXPECT_TRUE(value.value().is_symbol("done"));
}

} // namespace
} // namespace vorl
