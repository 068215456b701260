#include "machine_fixture.h"
#include "value/syntax.h"

#include "value/host_expansion.h"
#include "machine/frames.h"
#include "evaluator/closure.h"

namespace vorl {
namespace {

using testing_support::Case;
using testing_support::MachineTest;

TEST_F(MachineTest, HostForms)
{
    Case const cases[] = {
        { "'x", "x" },
        { "\\a", "\\a" },
        { "\"ab\"", "\"ab\"" },
        { "(lit a b)", "(lit a b)" },
        { "(vorl-branch nil 'yes 'no)", "no" },
        { "(vorl-branch (id 'a 'a) 'yes 'no)", "yes" },
        { "(vorl-branch ((vorl-closure () 'a)) 'yes 'no)", "yes" },
        { "(vorl-host-call join (cdr '(x a b)))", "(a . b)" },
        { "((vorl-closure (a b) (join b a)) 'x 'y)", "(y . x)" },
        { "((vorl-closure (a . rest) rest) 'x)", "nil" },
        { "((vorl-closure args args) 'x 'y)", "(x y)" },
        { "((vorl-closure (a a) a) 'x 'y)", "y" },
        { "(((vorl-closure (a) (vorl-closure (b) (join a b))) 'x) 'y)", "(x . y)" },
        { "((lit prim car) '(a b))", "a" },
        { "((join 'lit (join 'mac (join (vorl-closure (x) (join 'car (join x nil))) nil))) '(a b))", "a" },
    };
    expect_values(cases);
}

TEST_F(MachineTest, HostFormErrors)
{
    Case const cases[] = {
        { "(vorl-closure (x))", "invalid vorl-closure form" },
        { "(vorl-closure (x) x x)", "invalid vorl-closure form" },
        { "(vorl-branch a b)", "unbound symbol: vorl-branch" },
        { "(vorl-at-source a)", "unbound symbol: vorl-at-source" },
        { "(vorl-host-call f a b)", "unbound symbol: vorl-host-call" },
        { "(vorl-host-call join 'a)", "expected a proper list" },
        { "(undefined . x)", "expected a proper list" },
        { "(car undefined)", "unbound symbol: undefined" },
        { "(\\a b)", "expected a callable value" },
        { "(nil)", "expected a callable value" },
        { "('(lit clo nil (x) x) 'a)", "expected a callable value" },
        { "('(lit mac) 'a)", "expected a callable value" },
        { "('(lit prim car . x) 'a)", "expected a proper list" },
        { "((lit prim no-such-name) 'x)", "unsupported Bel primitive" },
        { "((lit prim no-such-name) undefined)", "unbound symbol: undefined" },
        { "((vorl-closure (a b) a) 'x)", "not enough bootstrap arguments" },
        { "((vorl-closure (a b) a) 'x 'y 'z)", "invalid bootstrap argument list" },
        { "((vorl-closure (a (b)) a) 'x 'y)", "bootstrap parameter must be a symbol" },
        { "((vorl-closure (a (b)) a))", "not enough bootstrap arguments" },
        { "((vorl-closure () 'a) 'x)", "invalid bootstrap argument list" },
        { "((vorl-closure \\a 'a) 'x)", "invalid bootstrap argument list" },
    };
    expect_failures(cases);
}

TEST_F(MachineTest, LitFormsAndLiteralStringsEvaluateToThemselves)
{
    for (auto const* text : { "(lit a b)", "\"abc\"" }) {
        Value form = read(text);
        Value value = MUST(evaluator->runtime_form(form));
        EXPECT_TRUE(value::identical(form, value)) << text;
    }
}

TEST_F(MachineTest, CyclicOperandListFails)
{
    Value form = read("(join 'a 'b)");
    Value last = form.cdr().cdr();
    last.as_pair().set_cdr(form.cdr());
    EXPECT_EQ(evaluator->runtime_form(form).error().message, "expected a proper list");
    last.as_pair().set_cdr(Value()); // no leak through the cycle
}

TEST_F(MachineTest, TailCallsRunInConstantFrameSpace)
{
    define("count-down", "(vorl-closure (n) (vorl-branch n (count-down (cdr n)) 'done))");
    bind("million", Value::repeated(1'000'000, global("t")));
    EXPECT_TRUE(gives("(count-down million)", "done"));
    // The same loop with a body that is not compiled (evaluated as data).
    define("walk", "(vorl-closure (n) ((vorl-closure () (vorl-branch n (walk (cdr n)) 'done))))");
    bind("thousands", Value::repeated(100'000, global("t")));
    EXPECT_TRUE(gives("(walk thousands)", "done"));
}

TEST_F(MachineTest, CallsLeaveScopesThatOthersHoldIntact)
{
    // A global function called from a body binds its parameters in a new
    // scope while a closure or a pending frame still holds the caller's.
    define("call", "(vorl-closure (k v) (k))");
    define("echo", "(vorl-closure (v) v)");
    define("captured", "(vorl-closure (a) (call (vorl-closure () a) 'other))");
    define("pending", "(vorl-closure (a) (join (echo 'z) a))");
    EXPECT_TRUE(gives("(captured 'x)", "x"));
    EXPECT_TRUE(gives("(pending 'x)", "(z . x)"));
}

TEST_F(MachineTest, CallSitesFollowGlobalRebinding)
{
    // One site, (g n acc) in loop's arm, calls what g is bound to at each
    // call: unbound first, then rebound between runs and within a run.
    define("a-step", "(vorl-closure (n acc) (loop (cdr n) (join 'a acc)))");
    define("b-step", "(vorl-closure (n acc) (loop (cdr n) (join 'b acc)))");
    define("switch-step", "(vorl-closure (n acc) (loop (cdr n) (join (car (join 's (vorl-bind 'g b-step))) acc)))");
    define("loop", "(vorl-closure (n acc) (vorl-branch n (g n acc) acc))");
    EXPECT_TRUE(fails("(loop '(t) nil)", "unbound symbol: g"));
    bind("g", global("a-step"));
    EXPECT_TRUE(gives("(loop '(t t) nil)", "(a a)"));
    bind("g", global("b-step"));
    EXPECT_TRUE(gives("(loop '(t t) nil)", "(b b)"));
    bind("g", global("switch-step"));
    EXPECT_TRUE(gives("(loop '(t t t) nil)", "(b b s)"));

    // Globals read as a branch test, as an arm's operator and as the
    // operator of an operand.
    define("pick", "(vorl-closure (x) (vorl-branch flag (join (f x) (f x)) 'off))");
    define("head", "(vorl-closure (x) (vorl-branch x (f x) 'off))");
    Case const cases[][3] = {
        { { "t", "car" }, { "(pick '(a b))", "(a . a)" }, { "(head '(a b))", "a" } },
        { { "t", "cdr" }, { "(pick '(a b))", "((b) b)" }, { "(head '(a b))", "(b)" } },
        { { "nil", "cdr" }, { "(pick '(a b))", "off" }, { "(head '(a b))", "(b)" } },
    };
    for (auto const& c : cases) {
        bind("flag", std::string_view(c[0].form) == "t" ? global("t") : Value());
        bind("f", global(c[0].expected));
        EXPECT_TRUE(gives(c[1].form, c[1].expected)) << c[0].form << " " << c[0].expected;
        EXPECT_TRUE(gives(c[2].form, c[2].expected)) << c[0].expected;
    }
}

TEST_F(MachineTest, SelfCallsRebindInPlaceOnlyWhileTheParameterListStands)
{
    // walk calls itself in tail position and rebinds its scope in place;
    // touch stores into walk's parameter list between two of those calls,
    // and the next call binds the list as it now is.
    define("walk", "(vorl-closure (n x) (vorl-branch n (walk (cdr n) (touch x)) x))");
    define("touch", "(vorl-closure (x) (vorl-branch (id x 'go) (car (join 'done (xar params 'm))) x))");
    bind("params", global("walk").as_closure().params);
    EXPECT_TRUE(gives("(walk '(t t t) 'a)", "a"));
    EXPECT_TRUE(fails("(walk '(t t t) 'go)", "unbound symbol: n"));
}

TEST_F(MachineTest, NonTailRecursionHitsTheDepthLimit)
{
    define("nest", "(vorl-closure (n) (vorl-branch n (join (nest (cdr n)) nil) \\d))");
    // One NextArgument frame per level; at the bottom (cdr n) no longer
    // runs frame-free, and its call through a symbol needs depth below 2047.
    bind("shallow", Value::repeated(2045, global("t")));
    bind("deep", Value::repeated(2046, global("t")));
    auto shallow = run("(nest shallow)");
    EXPECT_TRUE(shallow.ok()) << shallow.error().message;
    EXPECT_TRUE(fails("(nest deep)", "bootstrap evaluation depth exceeded"));
}

TEST_F(MachineTest, DepthLimitsAtTheirBoundaries)
{
    define("f", "(vorl-closure (x) x)");
    struct Limit {
        char const* form;
        uint64_t allowed;
    };
    Limit const limits[] = {
        { "f", 2047 },                        // Eval step: above 2047 fails
        { "(f \\a)", 2046 },                 // call through a symbol operator
        { "((lit prim join) \\a \\b)", 2046 },  // template-shaped call evaluated as data
    };
    for (auto const& limit : limits) {
        EXPECT_TRUE(run_at(read(limit.form), limit.allowed).ok()) << limit.form;
        EXPECT_EQ(run_at(read(limit.form), limit.allowed + 1).error().message, "bootstrap evaluation depth exceeded") << limit.form;
    }

    // The static-macro shortcut: 2047 or more fails.
    Value site = read("'a");
    ASSERT_TRUE(run_at(site, 0).ok());
    ASSERT_TRUE(site.as_pair().expansion_valid());
    EXPECT_TRUE(run_at(site, 2046).ok());
    EXPECT_EQ(run_at(site, 2047).error().message, "bootstrap evaluation depth exceeded");

    // A template step: 2047 or more fails.
    define("pair-up", "(vorl-closure (a b) ((lit prim join) a b))");
    auto& program = *global("pair-up").as_closure().program;
    using machine::Step;
    auto template_at = [&](uint64_t depth) {
        return evaluator->run_step(Step::templating(Ref<evaluator::TemplateCall>(*program.control().call), program.stamp()), make_ref<evaluator::Scope>(), depth);
    };
    bind("a", global("t"));
    bind("b", global("t"));
    EXPECT_TRUE(template_at(2046).ok());
    EXPECT_EQ(template_at(2047).error().message, "bootstrap evaluation depth exceeded");

    // The frame-free template attempt of a compiled body: below 1983 only
    // (it fills the template's primitive cache, the framed path does not).
    auto apply_at = [&](uint64_t depth) {
        std::vector<Value> arguments { global("t"), Value() };
        return evaluator->run_step(Step::applying(global("pair-up"), std::move(arguments)), make_ref<evaluator::Scope>(), depth);
    };
    ASSERT_TRUE(apply_at(1983).ok());
    EXPECT_EQ(program.control().call->resolved_id, value::ImmediateCall::UNRESOLVED);
    ASSERT_TRUE(apply_at(1982).ok());
    EXPECT_EQ(program.control().call->resolved_id, uint8_t(value::Primitive::join));

    // Argument evaluation with arguments left: 2047 or more fails. A fold
    // with stale stamps resumes its definition at the fold step's depth with
    // one argument left (here a symbol, so nothing else needs a frame).
    define("resume", "(vorl-closure (function state items) state)");
    auto fold_at = [&](uint64_t depth) {
        auto fold = std::make_unique<machine::Fold>(machine::Fold {
            global("join"), read("s"), read("(a)"), read("items"), Ref<evaluator::Closure>(global("resume").as_closure()),
            evaluator->library_mutations() + 1, evaluator->globals().generation() });
        return evaluator->run_step(Step::folding(std::move(fold)), make_ref<evaluator::Scope>(), depth);
    };
    auto resumed = fold_at(2046);
    ASSERT_TRUE(resumed.ok()) << resumed.error().message;
    EXPECT_TRUE(value::structurally_equal(resumed.value(), read("(s . a)")));
    EXPECT_EQ(fold_at(2047).error().message, "bootstrap evaluation depth exceeded");
}

TEST_F(MachineTest, FrameFreeAttemptsStopAboveTheirDepth)
{
    // A call site whose cached expansion claims car is a static macro tells
    // the paths apart: the framed path takes the expansion (nil), the
    // frame-free one calls car.
    bind("x", read("(a)"));
    Value site = read("(car x)");
    auto expansion = std::make_unique<value::HostExpansion>();
    expansion->macro = global("car");
    expansion->generation = evaluator->generation();
    site.as_pair().set_expansion(std::move(expansion));
    site.as_pair().set_expansion_valid(true);

    Value branch = Value::list({ value::symbol("vorl-branch"), site, read("(lit . free)"), read("(lit . framed)") });
    Value argument = Value::list({ value::symbol("join"), site, Value() });
    EXPECT_TRUE(value::structurally_equal(MUST(run_at(branch, 2037)), read("(lit . free)")));
    EXPECT_TRUE(value::structurally_equal(MUST(run_at(branch, 2038)), read("(lit . framed)")));
    EXPECT_TRUE(value::structurally_equal(MUST(run_at(argument, 2037)), read("(a)")));
    EXPECT_TRUE(value::structurally_equal(MUST(run_at(argument, 2038)), read("(nil)")));
}

TEST_F(MachineTest, ArgumentsAreEvaluatedWithoutFramesUpToSevenLevels)
{
    bind("x", read("((((((((a))))))))"));
    define("f", "(vorl-closure (v) v)");
    // Seven levels evaluate in place; eight take the framed path; both agree.
    EXPECT_TRUE(gives("(f (car (car (car (car (car (car (car x))))))))", "(a)"));
    EXPECT_TRUE(gives("(f (car (car (car (car (car (car (car (car x)))))))))", "a"));
    // The frame-free path reports what the framed path would.
    EXPECT_TRUE(fails("(f (car undefined))", "unbound symbol: undefined"));
    EXPECT_TRUE(fails("(f (undefined-operator x))", "unbound symbol: undefined-operator"));
    EXPECT_TRUE(fails("(f (car 'a))", "expected a pair"));
    // With car rebound to a closure the attempt declines.
    define("car", "(vorl-closure (v) \\m)");
    EXPECT_TRUE(gives("(f (car (cdr x)))", "\\m"));
}

TEST_F(MachineTest, StaticMacroExpansionsAreCached)
{
    // (twice X) expands to (join X X); the expander counts its runs.
    bind("runs", Value());
    define("twice", "(join 'lit (join 'static-mac (join (vorl-closure (x) "
                    "((vorl-closure (ignored) (join 'join (join x (join x nil)))) (vorl-bind 'runs (join 't runs)))) nil)))");
    Value site = read("(twice 'a)");
    auto run_site = [&] { return MUST(evaluator->runtime_form(site)); };
    auto runs = [&] { return MUST(value::proper_list(global("runs"))).size(); };

    // The expander rebinds a global, so the expansion is cached invalid: the
    // shortcut skips it but the operator path reuses it while the generation
    // holds.
    EXPECT_TRUE(value::structurally_equal(run_site(), read("(a . a)")));
    EXPECT_EQ(runs(), 1u);
    ASSERT_NE(site.as_pair().expansion(), nullptr);
    EXPECT_FALSE(site.as_pair().expansion_valid());
    run_site();
    EXPECT_EQ(runs(), 1u) << "reused through the operator path";

    // An expander that changes nothing is cached valid and never rerun.
    define("twice", "(join 'lit (join 'static-mac (join (vorl-closure (x) "
                    "((vorl-closure (ignored) (join 'join (join x (join x nil)))) (join 't runs))) nil)))");
    bind("runs", Value());
    run_site();
    EXPECT_TRUE(site.as_pair().expansion_valid());
    auto* cached = site.as_pair().expansion();
    run_site();
    EXPECT_EQ(site.as_pair().expansion(), cached);

    // xar moves the evaluator generation: the cache is stale and re-expanded.
    MUST(run("(xar '(a) 'b)"));
    run_site();
    EXPECT_NE(site.as_pair().expansion(), cached);
    EXPECT_TRUE(site.as_pair().expansion_valid());

    // Rebinding the macro's name misses the cache; the new macro's expansion
    // replaces it.
    define("twice", "(join 'lit (join 'static-mac (join (vorl-closure (x) (join 'join (join x (join ''z nil)))) nil)))");
    EXPECT_TRUE(value::structurally_equal(run_site(), read("(a . z)")));
}

TEST_F(MachineTest, QuoteSitesRunAsImmediateCalls)
{
    Value site = read("'(a b)");
    Value first = MUST(evaluator->runtime_form(site));
    auto* expansion = site.as_pair().expansion();
    ASSERT_NE(expansion, nullptr);
    ASSERT_TRUE(expansion->immediate.has_value());
    EXPECT_EQ(expansion->immediate->primitive->text(), "cdr");
    Value again = MUST(evaluator->runtime_form(site));
    EXPECT_TRUE(value::identical(first, again)) << "the shortcut answers the very same quoted list";

    // In a template operand the immediate call runs without frames; after
    // quote is rebound the operand declines and the site is evaluated anew.
    define("tag", "(vorl-closure (x) ((lit prim join) 'tag x))");
    EXPECT_TRUE(gives("(tag 'v)", "(tag . v)"));
    EXPECT_TRUE(gives("(tag 'v)", "(tag . v)"));
    define("quote", "(join 'lit (join 'static-mac (join (vorl-closure (x) (join (lit prim cdr) "
                     "(join (join (car (lit lit)) (car (cdr (lit other)))) nil))) nil)))");
    EXPECT_TRUE(gives("(tag 'v)", "(other . other)"));
}

TEST_F(MachineTest, TemplatesFallBackWhenTheirStampIsStale)
{
    define("pair-up", "(vorl-closure (a b) ((lit prim join) a ((lit prim join) b nil)))");
    auto& closure = global("pair-up").as_closure();
    ASSERT_TRUE(closure.program);
    EXPECT_TRUE(gives("(pair-up 'x 'y)", "(x y)"));
    Value made = MUST(run("(pair-up 'x 'y)"));
    EXPECT_FALSE(made.as_pair().has_site());

    // xar on a pair the template rests on raises the library-mutation count;
    // the stale program is ignored and the body evaluated as data.
    uint64_t before = evaluator->library_mutations();
    Value operator_name_cell = closure.body.car().cdr().cdr();
    bind("cell", operator_name_cell);
    MUST(run("(xar cell 'join)"));
    EXPECT_EQ(evaluator->library_mutations(), before + 1);
    EXPECT_TRUE(gives("(pair-up 'x 'y)", "(x y)"));

    // A stamp going stale between the operands applies the operator form as
    // data: here it was just changed to id.
    define("flip", "(vorl-closure (a b) ((lit prim join) (mutate) b))");
    auto& flip = global("flip").as_closure();
    bind("cell", flip.body.car().cdr().cdr());
    define("mutate", "(vorl-closure () ((vorl-closure (ignored) 'x) (xar cell 'id)))");
    EXPECT_TRUE(gives("(flip 'a 'x)", "t"));
}

machine::NativeOutcome (*next_outcome)(Value const&) = nullptr;
int native_calls = 0;

machine::NativeOutcome test_entry(evaluator::Evaluator&, std::span<Value const> arguments)
{
    ++native_calls;
    return next_outcome(arguments[0]);
}

TEST_F(MachineTest, NativeEntriesRunOnlyUnderTheirGuard)
{
    using machine::NativeOutcome;
    define("f", "(vorl-closure (x) 'interpreted)");
    bind("x", read("(a b)"));
    auto& closure = global("f").as_closure();
    auto attach = [&] {
        closure.native_entry = test_entry;
        closure.native_stamp = evaluator->native_stamp();
        closure.min_arguments = 1;
        closure.max_arguments = 1;
    };
    attach();
    next_outcome = [](Value const& x) { return NativeOutcome::value(x); };
    native_calls = 0;

    EXPECT_TRUE(gives("(f 'native)", "native"));
    EXPECT_TRUE(fails("(f)", "not enough bootstrap arguments")) << "outside its bounds";
    EXPECT_EQ(native_calls, 1);

    auto apply_at = [&](uint64_t depth) {
        std::vector<Value> arguments { read("native") };
        return MUST(evaluator->run_step(machine::Step::applying(global("f"), std::move(arguments)), make_ref<evaluator::Scope>(), depth));
    };
    EXPECT_TRUE(apply_at(1899).is_symbol("native"));
    EXPECT_TRUE(apply_at(1900).is_symbol("interpreted"));

    next_outcome = [](Value const&) { return NativeOutcome::decline(); };
    EXPECT_TRUE(gives("(f 'native)", "interpreted"));
    next_outcome = [](Value const&) { return NativeOutcome::failure("native trouble"); };
    EXPECT_TRUE(fails("(f 'native)", "native trouble"));
    next_outcome = [](Value const& x) {
        return NativeOutcome::next(machine::Step::evaluating(Value::list({ value::symbol("cdr"), value::symbol("x") })));
    };
    EXPECT_TRUE(gives("(f x)", "(b)"));

    // Stale stamps switch the entry off.
    int calls = native_calls;
    MUST(run("(vorl-bind 'unrelated nil)"));
    EXPECT_TRUE(gives("(f 'native)", "interpreted"));
    attach();
    MUST(run("(xar (lit . a) 'b)"));
    EXPECT_TRUE(gives("(f x)", "(b)"));
    testing_support::note_store(*evaluator, true);
    EXPECT_TRUE(gives("(f 'native)", "interpreted"));
    EXPECT_EQ(native_calls, calls + 1);
}

// repl-fold's entry: builds the loop record from the live definition.
machine::NativeOutcome fold_entry(evaluator::Evaluator& evaluator, std::span<Value const> arguments)
{
    using namespace machine;
    if (arguments[2].is_nil())
        return NativeOutcome::value(arguments[1]);
    Value const* definition = evaluator.globals().find("repl-fold");
    auto fold = std::make_unique<Fold>(Fold {
        arguments[0], arguments[1], arguments[2],
        // ddaddda of the body: its (cdr items).
        definition->as_closure().body.cdr().cdr().car().cdr().cdr().cdr().car(),
        Ref<evaluator::Closure>(definition->as_closure()),
        evaluator.library_mutations(), evaluator.globals().generation() });
    return NativeOutcome::next(Step::folding(std::move(fold)));
}

TEST_F(MachineTest, FoldsRunInTheMachineAndResumeInterpretedWhenStale)
{
    define("repl-fold", "(vorl-closure (function state items) "
                        "(vorl-branch items (repl-fold function (function state (car items)) (cdr items)) state))");
    auto& fold = global("repl-fold").as_closure();
    fold.native_entry = fold_entry;
    fold.native_stamp = evaluator->native_stamp();
    fold.min_arguments = fold.max_arguments = 3;

    define("push", "(vorl-closure (state x) (join x state))");
    EXPECT_TRUE(gives("(repl-fold push nil '(a b c d))", "(d c b a)"));
    EXPECT_TRUE(gives("(repl-fold push 's nil)", "s"));
    EXPECT_TRUE(fails("(repl-fold push nil 'a)", "expected a pair"));

    // A turn that rebinds a global makes the loop's stamps stale: it resumes
    // in the interpreted definition at the element where it stood.
    bind("seen", Value());
    define("push-once", "(vorl-closure (state x) ((vorl-closure (ignored) (join x state)) "
                        "(vorl-branch (id x 'b) (vorl-bind 'seen (join x seen)) nil)))");
    EXPECT_TRUE(gives("(repl-fold push-once nil '(a b c d))", "(d c b a)"));
    EXPECT_TRUE(gives("seen", "(b)"));
}

TEST_F(MachineTest, AtSourceSwitchesAndRestoresTheCurrentSource)
{
    auto outer = make_ref<os::source::Source>(os::source::Source::Kind::File, "/outer.vorl.md");
    auto inner = make_ref<os::source::Source>(os::source::Source::Kind::File, "/inner.vorl.md");
    auto located = [](Ref<os::source::Source> const& source) {
        auto site = make_ref<os::source::SourceSite>(std::optional<uint64_t>(1), RefPtr<os::source::Source>(source));
        return Value::with_source(Value::list({ value::symbol("lit"), value::symbol("here") }), site);
    };
    auto at_source = [](Value locator, Value body) {
        return Value::list({ value::symbol("vorl-at-source"), std::move(locator), std::move(body) });
    };

    // The body sees the switched source; a native entry reports it.
    define("where", "(vorl-closure (x) x)");
    static RefPtr<os::source::Source> seen;
    auto& where = global("where").as_closure();
    where.native_entry = [](evaluator::Evaluator& evaluator, std::span<Value const> arguments) {
        seen = evaluator.context().current_source;
        return machine::NativeOutcome::value(arguments[0]);
    };
    where.native_stamp = evaluator->native_stamp();
    where.min_arguments = where.max_arguments = 1;

    evaluator->context().current_source = RefPtr<os::source::Source>(outer);
    MUST(evaluator->runtime_form(at_source(located(inner), read("(where 'x)"))));
    EXPECT_EQ(seen.ptr(), inner.ptr());
    EXPECT_EQ(evaluator->context().current_source.ptr(), outer.ptr());

    // A failure inside restores the source on exit.
    EXPECT_FALSE(evaluator->runtime_form(at_source(located(inner), read("(car 'a)"))).ok());
    EXPECT_EQ(evaluator->context().current_source.ptr(), outer.ptr());

    // A locator without a site leaves the source alone.
    MUST(evaluator->runtime_form(at_source(read("'x"), read("(where 'x)"))));
    EXPECT_EQ(seen.ptr(), outer.ptr());

    // Switches in tail position share one restoring frame: 3000 of them stay
    // far below the depth limit.
    Value body = read("(where 'x)");
    for (int level = 0; level < 3000; ++level)
        body = at_source(located(level % 2 ? inner : outer), std::move(body));
    evaluator->context().current_source = nullptr;
    EXPECT_TRUE(evaluator->runtime_form(body).ok());
    EXPECT_EQ(evaluator->context().current_source.ptr(), nullptr);
    seen = nullptr;
}

TEST_F(MachineTest, CompiledBranchArmsAgreeWithTheirForms)
{
    // Each arm runs from its decoded form in a compiled branch, and as data
    // in a body that is not compiled; both give the same value or failure.
    bind("x", read("(a b)"));
    bind("deep", read("((((((((k))))))))"));
    define("echo", "(vorl-closure (v) v)");
    define("first-last", "(vorl-closure (a b c) (join a c))");
    char const* const arms[] = {
        "(join (car x) (cdr (cdr x)))",
        "(echo (car x))",
        "(join (echo 'p) (car x))",
        "(first-last (car x) (echo v) (car (cdr x)))",
        "(join v 'q)",
        "(echo \\a)",
        "(echo (lit . z))",
        "(echo \"ab\")",
        "(quote v)",
        "(join (car (car (car (car (car (car (car (car deep)))))))) v)",
        "(undefined-f x)",
        "(join undefined 'a)",
        "(join (car 'a) undefined)",
        "(first-last (car x) (echo v))",
        "v",
        "undefined",
    };
    for (auto const* arm : arms) {
        std::string compiled = "((vorl-closure (v) (vorl-branch v " + std::string(arm) + " 'no)) 't)";
        std::string data = "((vorl-closure (v) ((vorl-closure () " + std::string(arm) + "))) 't)";
        for (int round = 0; round < 2; ++round) {
            auto expected = run(data);
            auto actual = run(compiled);
            ASSERT_EQ(actual.ok(), expected.ok()) << arm;
            if (expected.ok())
                EXPECT_TRUE(value::structurally_equal(actual.value(), expected.value())) << arm << ": " << testing_support::show(actual.value());
            else
                EXPECT_EQ(actual.error().message, expected.error().message) << arm;
        }
    }

    // A store into an arm that has run is seen on the next call.
    define("pick", "(vorl-closure (v) (vorl-branch v (join v 'a) 'no))");
    EXPECT_TRUE(gives("(pick 't)", "(t . a)"));
    Value arm = global("pick").as_closure().body.cdr().cdr().car();
    arm.as_pair().set_car(value::symbol("echo"));
    evaluator->note_pair_store(arm.as_pair());
    EXPECT_TRUE(fails("(pick 't)", "invalid bootstrap argument list"));
}

TEST_F(MachineTest, PublicCellsFollowStoresIntoGlobe)
{
    bind("globe", read("((a . one) (b . two))"));
    auto find = [&](char const* name) { return run("(vorl/fast-library 'find-binding '" + std::string(name) + " globe)"); };
    auto expect = [&](char const* name, char const* cell) {
        auto found = find(name);
        ASSERT_TRUE(found.ok()) << name;
        EXPECT_TRUE(value::structurally_equal(found.value(), read(cell))) << name << ": " << testing_support::show(found.value());
    };
    expect("b", "(b . two)");
    expect("z", "nil");
    MUST(run("(xar (car (cdr globe)) 'c)"));
    expect("b", "nil");
    expect("c", "(c . two)");
    MUST(run("(xdr (cdr globe) '((d . four)))"));
    expect("d", "(d . four)");
    expect("c", "(c . two)");
    MUST(run("(xar globe '(e . five))"));
    expect("e", "(e . five)");
    expect("a", "nil");
    // A store into an entry's value keeps the cell.
    MUST(run("(xdr (car globe) 'six)"));
    expect("e", "(e . six)");
}

TEST_F(MachineTest, NestedRunsAreBounded)
{
    // Each level nests a machine run through vorl/primitive-result.
    define("nest", "(vorl-closure (n) (vorl-branch n (vorl/primitive-result nest (join (cdr n) nil)) 'done))");
    bind("levels", Value::repeated(1000, global("t")));
    Value result = MUST(run("(nest levels)"));
    size_t depth = 0;
    while (result.car().is_true()) {
        result = result.cdr().car();
        ++depth;
    }
    EXPECT_GT(depth, 100u);
    EXPECT_TRUE(result.cdr().car().is_symbol("bootstrap evaluation depth exceeded"));
}

} // namespace
} // namespace vorl
