// The library snapshot over a hand-built library: which closures are
// recorded, the guards and their cached answers, the special-form check,
// predicates, environment reading, evaluator stacks and protection; and the
// guarded library call of vorl/fast-library that relies on them.
#include "machine/primitives/primitives.h"
#include "evaluator/library.h"
#include "machine_fixture.h"

namespace vorl {
namespace {

using evaluator::library::Library;
using evaluator::library::ordinary_stack;
using evaluator::library::symbol_bindings;

Value read(std::string_view text)
{
    vorl::bootstrap_reader::Reader reader(text);
    return MUST(reader.read_one());
}

Value entry(std::string_view name, Value value) { return Value::pair(value::symbol(name), std::move(value)); }

class LibraryTest : public testing_support::MachineTest {
protected:
    LibraryTest()
    {
        define("no", "(vorl-closure (x) (id x nil))");
        define("atom", "(vorl-closure (x) (no (id (type x) 'pair)))");
        define("+", "(vorl-closure args args)");
        define("vorl/decimal-reader-word", "(vorl-closure (text base) text)");
        define("map", "(vorl-closure (f . ls) ls)");
        forms = read("((smark . evmark))");
        // The library's environment: no and + as the host has them, atom
        // written differently, map calling a helper.
        printer_globe = Value::list({
            entry("no", read("(lit clo nil (x) (id x nil))")),
            entry("atom", read("(lit clo nil (x) (no (id (type x) (quote atom))))")),
            entry("+", read("(lit clo nil args (bel-add args))")),
            entry("parseword", read("(lit clo nil (cs base) cs)")),
            entry("map", read("(lit clo nil (f . ls) (helper f ls))")),
            entry("helper", read("(lit clo nil (f ls) ls)")),
            entry("forms", forms),
            entry("rdc", read("(lit clo nil (s) s)")),
        });
        bind("vorl/printer-globe", printer_globe);
    }

    // A globe holding the library's own entries, each in a new cell.
    Value globe_copy(std::vector<Value> extra = {})
    {
        std::vector<Value> cells = std::move(extra);
        for (Value const* cell = &printer_globe; cell->is_pair(); cell = &cell->cdr())
            cells.push_back(Value::pair(cell->car().car(), cell->car().cdr()));
        return Value::list(std::move(cells));
    }

    Value lookup(std::string_view name) { return *value::value_for(value::symbol(name), printer_globe); }

    Value printer_globe;
    Value forms;
};

TEST(SymbolBindings, ReadsEnvironmentLists)
{
    struct Case {
        char const* environment;
        char const* expected; // name=value pairs, or "none"
    };
    Case const cases[] = {
        { "((a . x) (a . y))", "a=x" },
        { "((a . x) nil)", "none" },
        { "((\\c . x) (b . y))", "b=y" },
        { "nil", "" },
        { "((a . x) . z)", "none" },
        { "((a . x) b)", "none" },
    };
    for (auto const& c : cases) {
        auto map = symbol_bindings(read(c.environment));
        std::string shown = "none";
        if (map) {
            shown.clear();
            for (auto const& [name, value] : *map)
                shown += std::string(name->text()) + "=" + testing_support::show(value);
        }
        EXPECT_EQ(shown, c.expected) << c.environment;
    }
    Value cyclic = read("((a . x))");
    cyclic.as_pair().set_cdr(cyclic);
    EXPECT_FALSE(symbol_bindings(cyclic));
    cyclic.as_pair().set_cdr(Value());
}

TEST_F(LibraryTest, RecordsClosuresThatTheHostMayReplace)
{
    Library library = Library::prepare(evaluator->globals());
    ASSERT_TRUE(library.find(lookup("no")));
    EXPECT_EQ(library.find(lookup("no"))->host.object(), global("no").object());
    EXPECT_FALSE(library.find(lookup("atom"))); // written differently on the host
    EXPECT_TRUE(library.find(lookup("+")));     // numbers are not compared
    ASSERT_TRUE(library.find(lookup("parseword")));
    EXPECT_EQ(library.find(lookup("parseword"))->host.object(), global("vorl/decimal-reader-word").object());
    EXPECT_FALSE(library.find(lookup("rdc"))); // no host vorl/try-reader

    EXPECT_EQ(library.predicate(lookup("no"))->object(), global("no").object());
    EXPECT_FALSE(library.predicate(lookup("atom")));
    EXPECT_FALSE(library.predicate(lookup("map")));
    EXPECT_FALSE(library.predicate(lookup("+"))); // recorded, but not a predicate
    EXPECT_TRUE(library.predicate(read("(lit prim car)"))->is_primitive());
    EXPECT_FALSE(library.predicate(read("(lit prim xar)")));
    EXPECT_FALSE(library.predicate(read("(lit prim car extra)")));
}

TEST_F(LibraryTest, UnreadableLibraryGivesTheEmptySnapshot)
{
    auto expect_empty = [&](char const* what) {
        Library library = Library::prepare(evaluator->globals());
        EXPECT_TRUE(library.closures.empty()) << what;
        EXPECT_TRUE(library.initial_forms(globe_copy())) << what;
        EXPECT_FALSE(library.library_guard.matches(1, globe_copy())) << what;
        EXPECT_FALSE(library.stream_guard.matches(1, globe_copy())) << what;
    };
    // A compared function that is not a proper list abandons the snapshot.
    bind("vorl/printer-globe", Value::pair(entry("no", read("(lit clo nil (x) . oops)")), printer_globe));
    expect_empty("improper definition");
    bind("vorl/printer-globe", Value::pair(value::symbol("junk"), printer_globe));
    expect_empty("entry that is not a pair");
    evaluator->globals().replace_map({});
    expect_empty("no printer globe");
}

TEST_F(LibraryTest, GuardsCompareByIdentityAndCachePerGeneration)
{
    Library library = Library::prepare(evaluator->globals());
    // helper is expected because map mentions it; bel-add is unbound.
    EXPECT_TRUE(library.library_guard.expected.contains(std::string_view("helper")));
    EXPECT_FALSE(library.stream_guard.expected.contains(std::string_view("map")));

    Value globe = globe_copy();
    EXPECT_TRUE(library.library_guard.matches(1, globe));
    // A new global that the library does not have changes nothing.
    EXPECT_TRUE(library.library_guard.matches(2, globe_copy({ entry("mine", value::symbol("x")) })));
    // An equal copy of a dependency is another object.
    Value changed = globe_copy({ entry("helper", read("(lit clo nil (f ls) ls)")) });
    EXPECT_TRUE(library.library_guard.matches(2, changed)); // cached for generation 2
    EXPECT_FALSE(library.library_guard.matches(3, changed));
    // rdc is a seed of both guards.
    Value rebound = globe_copy({ entry("rdc", value::symbol("x")) });
    EXPECT_FALSE(library.library_guard.matches(4, rebound));
    EXPECT_TRUE(library.stream_guard.matches(4, globe));
    EXPECT_FALSE(library.stream_guard.matches(5, rebound));
}

TEST_F(LibraryTest, InitialFormsChecksTheSpecialFormTable)
{
    Library library = Library::prepare(evaluator->globals());
    EXPECT_TRUE(library.initial_forms(globe_copy()));
    EXPECT_FALSE(library.initial_forms(globe_copy({ entry("forms", read("((smark . evmark))")) })));
    EXPECT_FALSE(library.initial_forms(Value()));
    EXPECT_TRUE(Library().initial_forms(Value()));
}

TEST_F(LibraryTest, ProtectionFlagsTheEnvironmentCellsAndAddsDependencies)
{
    std::vector<Value> roots;
    Library::protect_snapshot(evaluator->globals(), roots);
    EXPECT_TRUE(printer_globe.as_pair().is_library_cell());
    EXPECT_TRUE(printer_globe.car().as_pair().is_library_cell());        // the entry (no . ...)
    EXPECT_FALSE(printer_globe.car().cdr().as_pair().is_library_cell()); // nothing deeper
    // The library guard's expected values are roots.
    auto has_root = [&](Value const& value) {
        return std::any_of(roots.begin(), roots.end(), [&](Value const& root) { return root.object() == value.object(); });
    };
    EXPECT_TRUE(has_root(lookup("helper")));
    EXPECT_TRUE(has_root(lookup("forms")));
}

TEST(OrdinaryStack, AllowsOnlyHarmlessMarks)
{
    Value smark = read("(nil)");
    auto frame = [&](std::string_view expression) {
        Value form = read(expression);
        if (form.is_pair() && form.car().is_symbol("M"))
            form = Value::pair(smark, form.cdr());
        return value::list({ form, Value() });
    };
    struct Case {
        std::vector<char const*> frames;
        bool ordinary;
    };
    Case const cases[] = {
        { {}, true },
        { { "(f x)", "(M bind (ins . s))" }, true },
        { { "(M bind (x . y))" }, false },
        { { "(M loc)" }, true },
        { { "(M)" }, false },
        { { "(M bind)" }, false },
        { { "((nil) bind (x . y))" }, true }, // an equal head is not the mark
        { { "x", "(M bind (lock . t))", "(M bind (err . h))", "(M bind (outs . s))" }, true },
    };
    for (auto const& c : cases) {
        std::vector<Value> frames;
        for (auto const* text : c.frames)
            frames.push_back(frame(text));
        EXPECT_EQ(ordinary_stack(Value::list(std::move(frames)), smark), c.ordinary) << (c.frames.empty() ? "" : c.frames[0]);
    }
    EXPECT_FALSE(ordinary_stack(Value::pair(frame("(f)"), value::symbol("end")), smark));
    EXPECT_FALSE(ordinary_stack(value::list({ value::symbol("atom") }), smark));
    Value cyclic = value::list({ frame("(f)") });
    cyclic.as_pair().set_cdr(cyclic);
    EXPECT_FALSE(ordinary_stack(cyclic, smark));
    cyclic.as_pair().set_cdr(Value());
}

// The guarded call (F ARGS STACK ENV) over the hand-built library, with the
// compiled library counted as active.
class GuardedCallTest : public LibraryTest {
protected:
    GuardedCallTest()
    {
        // The host map hands its function argument back, so that a test sees
        // what the call passed.
        define("map", "(vorl-closure (f . ls) (helper f ls))");
        define("helper", "(vorl-closure (f ls) f)");
        define("vorl/try-reader", "(vorl-closure (name args stack env) (join name args))");
        smark = read("(nil)");
        bind("smark", smark);
        globe = globe_copy();
        bind("globe", globe);
        evaluator->library() = Library::prepare(evaluator->globals());
        stamp();
    }

    void stamp()
    {
        evaluator->set_compiler(evaluator::CompilerActive { evaluator->native_stamp(), evaluator->generation() });
    }

    Result<Value> call(Value function, std::string_view arguments, Value stack = Value(), Value const* environment = nullptr)
    {
        return call(std::move(function), read(arguments), std::move(stack), environment);
    }

    Result<Value> call(Value function, Value arguments, Value stack = Value(), Value const* environment = nullptr)
    {
        Value const values[] = { std::move(function), std::move(arguments), std::move(stack), environment ? *environment : globe };
        return machine::call_primitive(value::Primitive::vorl_fast_library, *evaluator, values);
    }

    std::string answer(Value function, std::string_view arguments, Value stack = Value(), Value const* environment = nullptr)
    {
        auto result = call(std::move(function), arguments, std::move(stack), environment);
        return result.ok() ? testing_support::show(result.value()) : "error: " + result.error().message;
    }

    // A stack of one mark frame (smark . REST).
    Value mark_stack(std::string_view rest) { return value::list({ value::list({ Value::pair(smark, read(rest)), Value() }) }); }

    Value smark;
    Value globe;
};

TEST_F(GuardedCallTest, AnswersInTheEvaluatorsConvention)
{
    EXPECT_EQ(answer(lookup("no"), "(nil)"), "(t)");
    EXPECT_EQ(answer(lookup("+"), "(a b)"), "((a b))");
    // Replacements of other names answer in the convention themselves.
    EXPECT_EQ(answer(lookup("parseword"), "(abc ten)"), "abc");
    EXPECT_EQ(answer(lookup("rdc"), "(s)"), "(rdc s)");
    // A failing replacement leaves the call to the evaluator, and so does an
    // argument list that is not proper, for the definition to bind.
    EXPECT_EQ(answer(lookup("no"), "(a b)"), "nil");
    for (char const* arguments : { "(a . b)", "a" }) {
        EXPECT_EQ(answer(lookup("+"), arguments), "nil") << arguments;
        EXPECT_EQ(answer(lookup("rdc"), arguments), "nil") << arguments;
    }
    Value cyclic = read("(s)");
    cyclic.as_pair().set_cdr(cyclic);
    EXPECT_TRUE(MUST(call(lookup("no"), cyclic)).is_nil());
    cyclic.as_pair().set_cdr(Value());
}

TEST_F(GuardedCallTest, SubstitutesHostPredicatesForFunctionArguments)
{
    auto passed = [&](Value function) {
        Value arguments = value::list({ std::move(function), read("(x)") });
        return MUST(call(lookup("map"), arguments)).car();
    };
    EXPECT_EQ(passed(lookup("no")).object(), global("no").object());
    EXPECT_TRUE(passed(read("(lit prim car)")).is_primitive());
    // Not a predicate the host may replace: passed as it is.
    EXPECT_EQ(passed(lookup("atom")).object(), lookup("atom").object());
    EXPECT_EQ(passed(lookup("+")).object(), lookup("+").object());
}

TEST_F(GuardedCallTest, RefusesUnlessTheSnapshotStillHolds)
{
    // Not a recorded closure: an equal copy, or one the host lacks.
    EXPECT_EQ(answer(read("(lit clo nil (x) (id x nil))"), "(nil)"), "nil");
    EXPECT_EQ(answer(lookup("atom"), "(x)"), "nil");
    EXPECT_EQ(answer(value::symbol("no"), "(nil)"), "nil");

    // Dynamic bindings other than err, ins, outs and lock.
    EXPECT_EQ(answer(lookup("no"), "(nil)", mark_stack("(bind (x . y))")), "nil");
    EXPECT_EQ(answer(lookup("no"), "(nil)", mark_stack("(bind (outs . s))")), "(t)");

    // Only globe, guarded, or the library's own environment.
    Value other = globe_copy();
    EXPECT_EQ(answer(lookup("no"), "(nil)", Value(), &other), "nil");
    EXPECT_EQ(answer(lookup("no"), "(nil)", Value(), &printer_globe), "(t)");
    // A library definition rebound in globe fails the library guard; rdc
    // depends only on the stream guard.
    globe = globe_copy({ entry("helper", read("(lit clo nil (f ls) f)")) });
    bind("globe", globe);
    stamp();
    EXPECT_EQ(answer(lookup("no"), "(nil)"), "nil");
    EXPECT_EQ(answer(lookup("rdc"), "(s)"), "(rdc s)");
}

TEST_F(GuardedCallTest, RefusesWhileTheCompiledLibraryIsStale)
{
    EXPECT_EQ(answer(lookup("no"), "(nil)"), "(t)");
    testing_support::note_store(*evaluator, true);
    EXPECT_EQ(answer(lookup("no"), "(nil)"), "nil");
    stamp();
    bind("mine", value::symbol("x"));
    EXPECT_EQ(answer(lookup("no"), "(nil)"), "nil");
    stamp();
    EXPECT_EQ(answer(lookup("no"), "(nil)"), "(t)");
    evaluator->set_compiler(evaluator::CompilerInactive {});
    EXPECT_EQ(answer(lookup("no"), "(nil)"), "nil");
}

} // namespace
} // namespace vorl
