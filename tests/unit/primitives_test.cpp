/*
 * Runs short Bel forms on the fixture's evaluator and checks what the primitives answer, which
 * messages their failures carry, and how far mutations raise the evaluator's counters. Plain
 * answers and failures go through tables that expect_values and expect_failures walk; where
 * printed text is not enough, a test calls run and looks at the Value itself. The resolution test
 * is one sequence: its steps change the global bootstrap-primitives list and build on the steps
 * before. The last test needs no evaluator and calls the value helpers directly.
 */
#include "value/bel_data.h"
#include "machine_fixture.h"

#include "value/symbols.h"
#include "machine/primitives/primitives.h"

namespace vorl {
namespace {

using testing_support::Case;
using testing_support::MachineTest;

TEST_F(MachineTest, PrimitiveAnswers)
{
    // Missing arguments count as nil here, so (id) compares nil with nil and answers t, and (join)
    // builds (nil). id compares pairs by identity: two separately read '(a) lists differ.
    // vorl/primitive-result answers a two-element list, t and the value on success, or nil and the
    // error.
    Case const cases[] = {
        { "(car)", "nil" },
        { "(car '(a b))", "a" },
        { "(cdr nil)", "nil" },
        { "(id)", "t" },
        { "(id 'a 'a)", "t" },
        { "(id '(a) '(a))", "nil" },
        { "(join)", "(nil)" },
        { "(join 'a)", "(a)" },
        { "(type nil)", "symbol" },
        { "(type 'a)", "symbol" },
        { "(type \\a)", "char" },
        { "(type car)", "pair" },
        { "(type (vorl-closure () nil))", "pair" },
        { "(type '(a))", "pair" },
        { "(sym \"nil\")", "nil" },
        { "(sym \"ab\")", "ab" },
        { "(nom nil)", "\"nil\"" },
        { "(nom 'ab)", "\"ab\"" },
        { "(xar '(a b) 'c)", "c" },
        { "(vorl-bind 'bound 'v)", "v" },
        { "(vorl/primitive-result join '(a b))", "(t (a . b))" },
        { "(vorl/primitive-result err '(x))", "(nil x)" },
        { "(vorl/primitive-result err nil)", "(nil nil)" },
        { "(vorl/primitive-result (vorl-closure (x) (cdr x)) '((a . b)))", "(t b)" },
        { "(vorl/fast-library 'no-such-operation nil)", "nil" },
    };
    expect_values(cases);
    // The failure is caught and returned, so run itself succeeds: the car is nil and the second
    // element is the message, held as one symbol with spaces in its name.
    Value failed = MUST(run("(vorl/primitive-result car '(a))"));
    EXPECT_TRUE(failed.car().is_nil());
    EXPECT_TRUE(failed.cdr().car().is_symbol("expected a pair"));
    Value arity = MUST(run("(vorl/primitive-result err '(a b))"));
    EXPECT_TRUE(arity.cdr().car().is_symbol("too many arguments to bootstrap primitive"));
    // coin may give either answer, so both are accepted.
    Value coin = MUST(run("(coin)"));
    EXPECT_TRUE(coin.is_nil() || coin.is_symbol("t"));
}

TEST_F(MachineTest, PrimitiveMessages)
{
    // Missing arguments may be filled with nil, but extra ones are refused. vorl-bind is stricter
    // and also fails when its value is left out. A string is a list of characters, so it does not
    // pass as the symbol that nom and vorl-bind want.
    Case const cases[] = {
        { "(car 'a 'b)", "too many arguments to bootstrap primitive" },
        { "(type 'a 'b)", "too many arguments to bootstrap primitive" },
        { "(join 'a 'b 'c)", "too many arguments to bootstrap primitive" },
        { "(xdr '(a) 'b 'c)", "too many arguments to bootstrap primitive" },
        { "(vorl-bind 'a 'b 'c)", "too many arguments to bootstrap primitive" },
        { "(coin nil)", "too many arguments to bootstrap primitive" },
        { "(car 'a)", "expected a pair" },
        { "(cdr car)", "expected a pair" },
        { "(xar 'a 'b)", "expected a pair" },
        { "(xdr nil 'b)", "expected a pair" },
        { "(vorl-bind 'x)", "vorl-bind expects a symbol and a value" },
        { "(vorl-bind \"x\" 'v)", "vorl-bind expects a symbol and a value" },
        { "(nom \"a\")", "nom expects a symbol" },
        { "(sym 'a)", "expected a proper list" },
        { "(sym '(\\a b))", "expected REPL text" },
        { "(load)", "load expects one path string" },
        { "(load \"a\" \"b\")", "load expects one path string" },
        { "(load '(\\a b))", "load expects a path string" },
        { "(load 'a)", "expected a proper list" },
        { "(vorl/primitive-result car 'a)", "expected a proper list" },
        // err without a printer: a symbol reads as its name.
        { "(err 'oops)", "oops" },
        { "(err '(a b))", "Bel raised an error before its printer was available" },
    };
    expect_failures(cases);
}

TEST_F(MachineTest, MutationsRaiseTheirCounters)
{
    // Both cells have the same shape and only the second gets the library mark, so a difference
    // between their rows comes from the mark alone.
    bind("cell", read("(a b)"));
    bind("library-cell", read("(a b)"));
    global("library-cell").as_pair().mark_library_cell();
    // The numbers are increases caused by one run of the form, not absolute counter values.
    struct Row {
        char const* form;
        uint64_t generation;
        uint64_t library_mutations;
        uint64_t bindings;
    };
    // The second library-cell row still expects a library mutation, so the mark has to survive the
    // xar before it.
    Row const rows[] = {
        { "(xar cell 'a)", 1, 0, 0 },
        { "(xdr cell nil)", 1, 0, 0 },
        { "(xar library-cell 'z)", 1, 1, 0 },
        { "(xdr library-cell nil)", 1, 1, 0 },
        { "(vorl-bind 'fresh 'v)", 1, 0, 1 },
        { "(car cell)", 0, 0, 0 },
    };
    for (auto const& row : rows) {
        // The counters are read anew for each row, since the fixture's bindings and the earlier
        // rows have already moved them.
        uint64_t generation = evaluator->generation();
        uint64_t mutations = evaluator->library_mutations();
        uint64_t bindings = evaluator->globals().generation();
        MUST(run(row.form));
        EXPECT_EQ(evaluator->generation() - generation, row.generation) << row.form;
        EXPECT_EQ(evaluator->library_mutations() - mutations, row.library_mutations) << row.form;
        EXPECT_EQ(evaluator->globals().generation() - bindings, row.bindings) << row.form;
    }
}

TEST_F(MachineTest, PrimitiveResolutionIsCachedPerGeneration)
{
    EXPECT_TRUE(gives("((lit prim car) '(a))", "a"));
    // Rebinding the list is noticed at the next resolution.
    MUST(run("(vorl-bind 'bootstrap-primitives (join (join 'car cdr) bootstrap-primitives))"));
    // The new front entry maps car to cdr and hides the original one, so the call is really (cdr
    // '(a)), which is nil.
    EXPECT_TRUE(gives("((lit prim car) '(a))", "nil"));
    // So is a change to the list itself, through xar.
    MUST(run("(xar (car bootstrap-primitives) 'nothing)"));
    // The front entry's key is now nothing, so the search for car passes it and reaches the
    // original entry again.
    EXPECT_TRUE(gives("((lit prim car) '(a))", "a"));
    // A host expander answered by the list is applied instead.
    MUST(run("(vorl-bind 'bootstrap-primitives (join (join 'twice (vorl-closure (x) (join x x))) bootstrap-primitives))"));
    EXPECT_TRUE(gives("((lit prim twice) 'a)", "(a . a)"));
    EXPECT_FALSE(evaluator->resolve_primitive(read("no-such-name")).has_value());
}

TEST(Constants, TableAndFuelLists)
{
    EXPECT_TRUE(value::constant(value::sym::equals).is_symbol("="));
    EXPECT_TRUE(value::constant(value::sym::t).is_symbol("t"));
    EXPECT_TRUE(value::constant(value::sym::loaded_output).is_symbol("loaded-output"));
    // Comparing object() checks identity: two calls must hand out the same object, not two equal
    // ones.
    EXPECT_EQ(value::constant(value::sym::car).object(), value::constant(value::sym::car).object()) << "shared, not rebuilt";
    auto fuel = MUST(value::proper_list(value::PUBLIC_LOOKUP_FUEL()));
    EXPECT_EQ(fuel.size(), 512u);
    for (auto const& element : fuel)
        EXPECT_TRUE(element.is_nil());
    // nil has fields, and they read as nil; a symbol is an error.
    EXPECT_TRUE(MUST(value::pair_field(Value(), true)).is_nil());
    EXPECT_EQ(value::pair_field(value::symbol("a"), false).error().message, "expected a pair");
    // Bel's type calls a primitive a pair, as the first table shows, yet pair_field refuses it
    // just as it refuses a symbol.
    EXPECT_EQ(value::pair_field(Value::primitive(value::Primitive::car), true).error().message, "expected a pair");
}

} // namespace
} // namespace vorl
