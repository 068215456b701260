// The compiled Bel core called as native entries: what each answers for
// arguments at the edges (a value, an error text or a decline), the steps of
// the reference evaluator, and the repl-fold record.
#include "value/bel_data.h"
#include "compiled/adapters.h"
#include "compiled/core/expansion.h"
#include "compiled/core/list_core.h"
#include "compiled/core/reference_evaluator.h"
#include "compiled/core/entries.h"
#include "evaluator/closure.h"
#include "machine_fixture.h"

namespace vorl {
namespace {

using namespace compiled;
using namespace compiled::core;
using evaluator::NativeEntry;
using machine::NativeOutcome;
using machine::Step;
using testing_support::show;

// Expected answers: a form printed by show, "error: TEXT" or "decline".
struct Case {
    // Called directly by answer(), so a decline shows up as such and no Bel definition runs in its
    // place.
    NativeEntry entry;
    char const* arguments; // a list of argument forms, read, not evaluated
    char const* expected;
};

// Turns rows of text into native calls and compares printed outcomes. check() hands each row to
// answer(), which reads the arguments, swaps placeholders for the fixture's marks and primitives,
// calls the entry and prints what came back. Entries return a step rather than carrying it out, so
// a test sees one step at a time.
class CompiledCoreTest : public testing_support::MachineTest {
protected:
    CompiledCoreTest()
    {
        // The two reads give separate cells that both print as (nil). Marks are told apart by
        // identity, so a test that means a mark has to use these very cells, while a (nil) written
        // out in a row is merely equal to one.
        smark = read("(nil)");
        vmark = read("(nil)");
        // Native code finds the marks through these globals, so they must be the same cells that
        // substitute() puts into arguments.
        bind("smark", smark);
        bind("vmark", vmark);
        bind("o", value::symbol("o"));
    }

    // Arguments: the elements of [text], with SMARK and VMARK standing for
    // the marks and CAR for the primitive.
    std::vector<Value> arguments(char const* text)
    {
        // Text "()" gives an empty vector, which calls the entry with no arguments at all. A
        // dotted tail of the outermost list would be dropped.
        std::vector<Value> values;
        Value list = read(text);
        // The pointer moves through cells owned by the local list, which therefore has to stay
        // alive until the loop ends.
        for (Value const* cell = &list; cell->is_pair(); cell = &cell->cdr())
            values.push_back(substitute(cell->car()));
        return values;
    }

    // Replaces the placeholder symbols throughout [value]: a loop along each
    // list, a recursive call for each element (test data is shallow).
    Value substitute(Value const& value)
    {
        if (value.is_symbol("SMARK"))
            return smark;
        if (value.is_symbol("VMARK"))
            return vmark;
        if (value.is_symbol("CAR"))
            return Value::primitive(value::Primitive::car);
        if (value.is_symbol("ID"))
            return Value::primitive(value::Primitive::id);
        if (!value.is_pair())
            return value;
        // The spine is rebuilt, so cells of the result are not those of the text read; a mark is
        // put in as the shared object and keeps its identity.
        std::vector<Value> items;
        Value const* cell = &value;
        for (; cell->is_pair(); cell = &cell->cdr())
            items.push_back(substitute(cell->car()));
        // The tail is substituted too: (a . CAR) ends in the primitive itself, while a proper list
        // ends in nil, which comes back unchanged.
        return Value::list(std::move(items), substitute(*cell));
    }

    // Runs one entry and flattens its outcome into the notation of Case::expected. A failure
    // carries its message, a decline has no further content, and a continued run is printed by the
    // kind of its step.
    std::string answer(NativeEntry entry, char const* text)
    {
        auto values = arguments(text);
        NativeOutcome outcome = entry(*evaluator, values);
        switch (outcome.kind) {
        case NativeOutcome::Kind::Failure:
            return "error: " + outcome.error;
        case NativeOutcome::Kind::Decline:
            return "decline";
        case NativeOutcome::Kind::Continue:
            break;
        }
        if (outcome.step.kind == Step::Kind::Return)
            return show(outcome.step.value);
        // A step that is not a Return is printed as the function to apply and then its arguments:
        // mev on ((e) r (nil g)) gives "apply <ev> (e) r (nil g)". A Fold step would be printed
        // this way too, so the repl-fold test inspects that one itself.
        std::string text_of_step = "apply " + show(outcome.step.value);
        for (auto const& argument : outcome.step.arguments)
            text_of_step += " " + show(argument);
        return text_of_step;
    }

    // Uses EXPECT, so one failing row does not hide the rows after it; the argument text
    // identifies the row.
    void check(std::span<Case const> cases)
    {
        for (auto const& c : cases)
            EXPECT_EQ(answer(c.entry, c.arguments), c.expected) << c.arguments;
    }

    Value smark;
    Value vmark;
};

TEST_F(CompiledCoreTest, ExpansionHelpers)
{
    // The rows fix the edge behaviour: the first matching cell wins, so b finds (b . y) and not (b
    // . z), and nil entries are skipped. The if expansion takes its operands in twos, a leftover
    // one being the default: a b c d e nests as (vorl-branch a b (vorl-branch c d e)), while a b
    // gets nil as its default.
    Case const cases[] = {
        { slice_entry<bootstrap_global_cell>, "(b ((a . x) (b . y) (b . z)))", "(b . y)" },
        { slice_entry<bootstrap_global_cell>, "(c ((a . x) nil))", "nil" },
        { slice_entry<bootstrap_global_cell>, "(nil ((a . x) nil))", "nil" },
        { slice_entry<bootstrap_global_cell>, "(a x)", "error: expected a pair" },
        { entry_bootstrap_expand_if, "()", "nil" },
        { entry_bootstrap_expand_if, "(x)", "x" },
        { entry_bootstrap_expand_if, "(a b)", "(vorl-branch a b nil)" },
        { entry_bootstrap_expand_if, "(a b c d e)", "(vorl-branch a b (vorl-branch c d e))" },
        { evaluator_entry<bootstrap_parameter_list_p>, "((a . b))", "t" },
        { evaluator_entry<bootstrap_parameter_list_p>, "(nil)", "t" },
        { evaluator_entry<bootstrap_parameter_list_p>, "((a nil))", "nil" },
        { evaluator_entry<bootstrap_parameter_list_p>, "(((a) b))", "nil" },
        { evaluator_entry<bootstrap_parameter_list_p>, "(\\c)", "nil" },
        { evaluator_entry<bootstrap_parameter_list_p>, "(CAR)", "error: expected a pair" },
        { entry_bootstrap_expand_fn, "((x) (f x))", "(vorl-closure (x) (f x))" },
        { entry_bootstrap_expand_fn, "((x (y)) b)", "error: invalid-bootstrap-parameters" },
        { entry_bootstrap_expand_let, "(x v x)", "((fn (x) x) v)" },
        { entry_cadr, "((a b))", "b" },
        { entry_cadr, "(nil)", "nil" },
        { entry_cadr, "(a)", "error: expected a pair" },
        { entry_cadr, "((a . b))", "error: expected a pair" },
        { entry_alphabetic_character, "(\\_)", "t" },
        { entry_alphabetic_character, "(\\1)", "nil" },
        { entry_alphabetic_character, "(\"a\")", "nil" },
        { entry_repl_break, "(nil)", "t" },
        { entry_repl_break, "(\\()", "t" },
        { entry_repl_break, "(\\a)", "nil" },
    };
    check(cases);
    // The cell found is the very cell of the list.
    auto values = arguments("(b ((a . x) (b . y)))");
    EXPECT_EQ(MUST(bootstrap_global_cell(values)).object(), values[1].cdr().car().object());
    Value tail = read("(d)");
    // Reversing (a b c) onto (d) moves three elements in front of it, so three cdr steps lead to
    // the tail. It must be the same object, not an equal copy.
    Value reversed = MUST(value::reverse_onto(read("(a b c)"), tail));
    EXPECT_EQ(show(reversed), "(c b a d)");
    EXPECT_EQ(reversed.cdr().cdr().cdr().object(), tail.object());
    EXPECT_TRUE(value::reverse_onto(read("(a . b)"), Value()).is_error());
}

TEST_F(CompiledCoreTest, PredicatesFollowTheTypePrimitive)
{
    // A primitive such as CAR counts as a pair for these predicates, yet has no car or cdr to
    // read. So pair answers t and atom nil, whereas a test that has to look inside, such as proper
    // on (a . CAR), fails with "expected a pair". For a symbol or character, literal answers the
    // rest of the list from the match on, not plain t.
    Case const cases[] = {
        { slice_entry<no>, "(nil)", "t" },
        { slice_entry<no>, "(CAR)", "nil" },
        { slice_entry<atom>, "(CAR)", "nil" },
        { slice_entry<atom>, "(\\a)", "t" },
        { evaluator_entry<pair>, "(CAR)", "t" },
        { evaluator_entry<char_>, "(\\a)", "t" },
        { evaluator_entry<char_>, "(a)", "nil" },
        { evaluator_entry<proper>, "((a b))", "t" },
        { evaluator_entry<proper>, "((a . b))", "nil" },
        { evaluator_entry<proper>, "((a . CAR))", "error: expected a pair" },
        { evaluator_entry<string>, "(nil)", "t" },
        { evaluator_entry<string>, "(\"ab\")", "t" },
        { evaluator_entry<string>, "((\\a . \\b))", "nil" },
        { evaluator_entry<string>, "((\\a nil))", "nil" },
        { evaluator_entry<literal>, "(t)", "(t nil o apply)" },
        { evaluator_entry<literal>, "(nil)", "(nil o apply)" },
        { evaluator_entry<literal>, "(apply)", "(apply)" },
        { evaluator_entry<literal>, "(\\a)", "(char stream)" },
        { evaluator_entry<literal>, "((lit clo))", "t" },
        { evaluator_entry<literal>, "(\"ab\")", "t" },
        { evaluator_entry<literal>, "(x)", "nil" },
        { evaluator_entry<literal>, "((f x))", "nil" },
        { evaluator_entry<literal>, "(CAR)", "error: expected a pair" },
        { evaluator_entry<variable>, "(o)", "nil" },
        { evaluator_entry<variable>, "(x)", "t" },
        { evaluator_entry<variable>, "(\\a)", "nil" },
        { evaluator_entry<variable>, "((VMARK . x))", "t" },
        { evaluator_entry<variable>, "(((nil) . x))", "nil" }, // equal, not the mark
    };
    check(cases);
    // The literal and the variable test read vmark only for pairs.
    evaluator->globals().replace_map({});
    // Emptying the globals turns a read of vmark into an error, which makes the lookup itself
    // observable: (f x) reaches it, while the symbol x is decided without it.
    EXPECT_EQ(answer(evaluator_entry<variable>, "((f x))"), "error: unbound symbol: vmark");
    EXPECT_EQ(answer(evaluator_entry<variable>, "(x)"), "t");
}

TEST_F(CompiledCoreTest, ListCoreDeclinesBeyondItsBounds)
{
    // A decline is neither a value nor an error: the native gives no answer for that input.
    // try_append copies twelve elements but declines at thirteen, and also declines a first
    // argument that is no list. The last argument is not copied, so (a b) and x give (a b . x).
    // For try_get a pair as key is declined unless ID is passed, because symbols can be compared
    // by identity but lists need equality.
    Case const cases[] = {
        { try_append, "()", "nil" },
        { try_append, "(a)", "a" },
        { try_append, "((a b) x)", "(a b . x)" },
        { try_append, "(nil nil (a))", "(a)" },
        { try_append, "((a b c d e f g h i j k l) nil)", "(a b c d e f g h i j k l)" },
        { try_append, "((a b c d e f g h i j k l m) nil)", "decline" },
        { try_append, "(nil nil nil nil nil nil nil nil nil nil nil nil (z))", "(z)" },
        { try_append, "(a (b))", "decline" },
        { try_binding, "(x ((e) ((SMARK bind (x . 1))) ((SMARK bind (x . 2)))))", "(x . 1)" },
        { try_binding, "(nil ((e)))", "decline" },
        { try_binding, "(x ((((nil) bind (x . 1)))))", "nil" }, // an equal head is not the mark
        { try_binding, "(x ((CAR)))", "decline" },
        { try_inwhere, "((((SMARK loc))))", "nil" },
        { try_inwhere, "((((SMARK loc x))))", "(x)" },
        { try_inwhere, "(((((nil) loc x))))", "(x)" }, // equality suffices here
        { try_inwhere, "(nil)", "nil" },
        { try_inwhere, "((((SMARK bind x))))", "nil" },
        { try_inwhere, "(((CAR)))", "decline" },
        { try_get, "(a ((b . 1) (a . 2)))", "(a . 2)" },
        { try_get, "(\"a\" ((b . 1)))", "decline" },
        { try_get, "((k) ((b . 1)) CAR)", "decline" },
        { try_get, "(z ((b . 1)))", "nil" },
        { try_get, "(a (x))", "error: expected a pair" },
    };
    check(cases);
    // With id, a list key is found by identity.
    auto values = arguments("((k) ((j . 1)) ID)");
    // The cell's key is values[0] itself, while the entry placed before it has a separate but
    // equal (k). Comparison by equality would stop at that first entry and answer other.
    Value cell = Value::pair(values[0], value::symbol("found"));
    values[1] = Value::list({ read("((k) . other)"), cell });
    NativeOutcome outcome = try_get(*evaluator, values);
    EXPECT_EQ(outcome.step.value.object(), cell.object());
    // The global environment is answered from its index: the very cell.
    bind("globe", read("((a . x) (b . y))"));
    // Passes the global value itself rather than a list read again, since the result is compared
    // by identity with a cell inside it.
    Value const lookup[] = { value::symbol("b"), global("globe") };
    EXPECT_EQ(try_get(*evaluator, lookup).step.value.object(), global("globe").cdr().car().object());
    // A deep stack is answered from its marks, wherever the binding is.
    std::vector<Value> entries(5000, read("((f))"));
    // Just the last of the 5000 stack entries holds a binding; the others are ((f)). The entry's
    // expression is the list (smark bind (x . 1)), whose head must be the mark itself.
    entries.back() = value::list({ Value::list({ smark, value::symbol("bind"), read("(x . 1)") }) });
    Value const big[] = { value::symbol("x"), Value::list(std::move(entries)) };
    EXPECT_EQ(show(try_binding(*evaluator, big).step.value), "(x . 1)");
}

TEST_F(CompiledCoreTest, ReferenceEvaluatorSteps)
{
    // Each continuation is bound to a symbol spelled like its name in angle brackets. The entry
    // merely returns it as the function of the next step, so it is printed and never has to be
    // applicable.
    for (auto const* name : { "mev", "vref", "sigerr", "evcall", "sched", "ev" })
        bind(name, value::symbol(std::string("<") + name + ">"));
    // An association list from the head of an expression to its handler: a head that is the mark
    // leads to <evmark>, the symbol quote to <quote>, and a head with no entry, such as f, to
    // <evcall>.
    bind("forms", Value::list({ Value::pair(smark, value::symbol("<evmark>")), read("(quote . <quote>)") }));
    // show prints a character by its code, so the string "s" pushed onto the value stack (r)
    // appears as (\115). An empty expression stack given to ev reads as a nil expression. With the
    // stack empty, mev returns the top value if no other thread waits and goes to <sched> if one
    // does; with work on both sides it declines.
    Case const cases[] = {
        { ev, "(((\"s\" env)) (r) m)", "apply <mev> nil ((\\115) r) m" },
        { ev, "(nil (r) m)", "apply <mev> nil (nil r) m" },
        { ev, "(((x env) rest) r m)", "apply <vref> x env (rest) r m" },
        { ev, "((((a . b) env)) r m)", "apply <sigerr> malformed nil r m" },
        { ev, "((((quote x) env)) r m)", "apply <quote> (x) env nil r m" },
        { ev, "((((SMARK fut f) env)) r m)", "apply <evmark> (fut f) env nil r m" },
        { ev, "((((f x) env)) r m)", "apply <evcall> (f x) env nil r m" },
        { ev, "(((CAR env)) r m)", "error: expected a pair" },
        { mev, "(nil nil (nil g))", "nil" },
        { mev, "(nil (v) (nil g))", "v" },
        { mev, "(nil r ((p) g))", "apply <sched> (p) g" },
        { mev, "((e) r (nil g))", "apply <ev> (e) r (nil g)" },
        { mev, "((e) r ((p) g))", "decline" },
        { evmark, "((fut f) a s r m)", "apply f s r m" },
        { evmark, "((bind (x . 1)) a s r m)", "apply <mev> s r m" },
        { evmark, "((loc) a s r m)", "apply <sigerr> unfindable s r m" },
        { evmark, "((prot e) a s r m)", "decline" },
        { evmark, "((foo) a s r m)", "apply <sigerr> unknown-mark s r m" },
        { evmark, "(nil a s r m)", "apply <sigerr> unknown-mark s r m" },
    };
    check(cases);
    bind("forms", Value());
    evaluator->globals().replace_map({});
    // Just these two globals are put back. The pair (f x) gets past the variable test, which reads
    // vmark, and then fails on forms, while the literal t is answered through mev without needing
    // forms.
    bind("vmark", vmark);
    bind("mev", value::symbol("<mev>"));
    EXPECT_EQ(answer(ev, "((((f x) env)) r m)"), "error: unbound symbol: forms");
    EXPECT_EQ(answer(ev, "(((t env)) r m)"), "apply <mev> nil (t . r) m");
}

// The call path without the compiled library: the host finds nothing, so
// each step goes as far as the definitions would without its answers.
TEST_F(CompiledCoreTest, CallPathSteps)
{
    // As in the evaluator test above, the names that steps may continue with become printable
    // symbols, so the expected text shows which path was chosen.
    for (auto const* name : { "mev", "sigerr", "applyf", "vorl/evcall-operator", "vorl/if-test", "vorl/apply-in-place", "vorl/apply-literal",
             "vorl/apply-checked", "vorl/macro-site", "vorl/call-with-values" })
        bind(name, value::symbol(std::string("<") + name + ">"));
    // Maps the name inside (lit prim NAME) to the primitive to run. The name nope is absent, which
    // leads to unknown-prim.
    bind("bootstrap-primitives", Value::list({ Value::pair(value::symbol("car"), Value::primitive(value::Primitive::car)),
                                     Value::pair(value::symbol("id"), Value::primitive(value::Primitive::id)),
                                     Value::pair(value::symbol("coin"), Value::primitive(value::Primitive::coin)) }));
    // The position of a group gives the number of arguments its primitives accept: two for id and
    // join, one for car and cdr, none for coin. Hence three arguments to id, two to car or one to
    // coin give overargs.
    bind("vorl/primitive-arities", read("((id join) (car cdr) (coin))"));
    // An error raised by a primitive is not a failure of the entry here: car of x becomes a step
    // to <sigerr> with the message and the s, r and m it was given. A successful call pushes its
    // value onto r, so car of (a b) turns r into (a . r). A loc mark on top of s diverts applyf to
    // <vorl/apply-in-place>. In the expected text the mark prints as (nil).
    Case const cases[] = {
        { applyprim, "((lit prim car) ((a b)) s r m)", "apply <mev> s (a . r) m" },
        { applyprim, "((lit prim car) (x) s r m)", "apply <sigerr> expected a pair s r m" },
        { applyprim, "((lit prim id) (a a) s r m)", "apply <mev> s (t . r) m" },
        { applyprim, "((lit prim id) (a a a) s r m)", "apply <sigerr> overargs s r m" },
        { applyprim, "((lit prim car) (a b) s r m)", "apply <sigerr> overargs s r m" },
        { applyprim, "((lit prim coin) (a) s r m)", "apply <sigerr> overargs s r m" },
        { applyprim, "((lit prim nope) nil s r m)", "apply <sigerr> unknown-prim s r m" },
        { applyprim, "((lit prim) nil s r m)", "apply <sigerr> unknown-prim s r m" },
        { applyf, "(apply (x) a s r m)", "decline" },
        { applyf, "(foo (x) a s r m)", "apply <sigerr> cannot-apply s r m" },
        { applyf, "(nil (x) a s r m)", "apply <sigerr> cannot-apply s r m" },
        { applyf, "((foo) (x) a s r m)", "apply <sigerr> cannot-apply s r m" },
        { applyf, "((lit prim . car) (x) a s r m)", "apply <sigerr> bad-lit s r m" },
        { applyf, "((lit prim car) ((a)) a nil r m)", "apply <mev> nil (a . r) m" },
        { applyf, "((lit prim car) (x) a (((SMARK loc t) nil)) r m)",
            "apply <vorl/apply-in-place> (t) (lit prim car) (x) a ((((nil) loc t) nil)) r m" },
        { applyf, "((lit clo nil (x) x) (1) a nil r (nil g))", "apply <vorl/apply-checked> nil (x) x (1) nil r (nil g)" },
        { applyf, "((lit mac f) (1) a nil r m)", "apply <vorl/apply-literal> mac (lit mac f) (1) nil a nil r m" },
        { applyf, "((lit prim car) (x) a s r m)", "decline" },
        { applyf, "(CAR (x) a s r m)", "decline" },
        { evcall, "((f x) a s r (nil g))", "apply <vorl/evcall-operator> nil (f x) a s r (nil g)" },
        { evcall, "((f x) a s r ((p) g))", "apply <vorl/evcall-operator> nil (f x) a s r ((p) g)" },
        { vorl_form_if, "(nil a s r m)", "apply <mev> s (nil . r) m" },
        { vorl_form_if, "((x) a s r m)", "apply <mev> ((x a) . s) r m" },
        { vorl_form_if, "((x y z) a s r (nil g))", "apply <vorl/if-test> nil (x y z) a s r (nil g)" },
    };
    check(cases);
    // These helpers are called directly, because they give a plain result instead of a step. Each
    // operand is paired with the environment a and placed before the existing stack: (f x) and y
    // give ((f x) a) and (y a), then tail.
    EXPECT_EQ(show(MUST(vorl_operand_entries(arguments("(((f x) y) a (tail))")))), "(((f x) a) (y a) tail)");
    // Two operands take two values off the stack (2 1 rest). The last value computed lies on top,
    // so popping has to reverse them into call order (1 2); what is left, (rest), comes second.
    EXPECT_EQ(show(MUST(vorl_pop_arguments(arguments("(((f x) y) (2 1 rest) nil)")))), "((1 2) (rest))");
    // The operand list ends in y instead of nil, which is reported as an error and not taken as
    // the end of the list.
    EXPECT_EQ(vorl_pop_arguments(arguments("((x . y) (1) nil)")).error().message, "expected a pair");
}

TEST_F(CompiledCoreTest, ReplFoldBuildsItsRecordOrDeclines)
{
    // With no items left there is nothing to fold, so the state is returned as it is and no record
    // is made.
    EXPECT_EQ(answer(try_repl_fold, "(x s nil)"), "s");
    // The record points into the body of this live definition, so the nesting here matters: the
    // identity check further down walks to (cdr items) by position.
    define("repl-fold", "(vorl-closure (function state items) (vorl-branch items (repl-fold function "
                        "(function state (car items)) (cdr items)) state))");
    // The function is a primitive here and gives a decline; the closure f below, over items (a b),
    // gets a record.
    EXPECT_EQ(answer(try_repl_fold, "(CAR s (a))"), "decline");
    define("f", "(vorl-closure (s x) x)");
    Value const values[] = { global("f"), value::symbol("s"), read("(a b)") };
    NativeOutcome outcome = try_repl_fold(*evaluator, values);
    // Both assertions must come before step.fold is dereferenced, since another outcome or kind of
    // step need not carry a record.
    ASSERT_EQ(outcome.kind, NativeOutcome::Kind::Continue);
    ASSERT_EQ(outcome.step.kind, Step::Kind::Fold);
    // In the path below, the third element of the body is the recursive repl-fold call, and the
    // fourth element of that call is (cdr items). Identity matters because an equal form read
    // separately would print the same.
    auto const& fold = *outcome.step.fold;
    // The (cdr items) form of the live body, the very object.
    EXPECT_EQ(fold.body_literal.object(), global("repl-fold").as_closure().body.cdr().cdr().car().cdr().cdr().cdr().car().object());
    EXPECT_EQ(show(fold.body_literal), "(cdr items)");
    // The record notes the generation of the globals it was built under, so it can be matched
    // against the bindings as they stood.
    EXPECT_EQ(fold.stamp.bindings, evaluator->globals().generation());
    // Same name and parameters but another body: the same arguments that produced a record above
    // now give a decline, so the entry depends on the definition currently bound and not on the
    // name alone.
    define("repl-fold", "(vorl-closure (function state items) state)");
    EXPECT_EQ(try_repl_fold(*evaluator, values).kind, NativeOutcome::Kind::Decline);
}

} // namespace
} // namespace vorl
