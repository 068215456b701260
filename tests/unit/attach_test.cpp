// Attaching native entries: the all-or-none check against small tables over a
// hand-built library, syntax comparison, literal paths, library protection,
// VORL_AOT_DISABLE, the printed row texts, and the shape of the real table.
#include "compiled/attach.h"
#include "value/syntax.h"
#include "compiled/table.h"
#include "compiled/row_texts.h"
#include "evaluator/closure.h"
#include "machine_fixture.h"

#include <cstdlib>
#include <set>

namespace vorl {
namespace {

using namespace compiled;
using machine::NativeOutcome;

// The tests compare these two functions by address to see which entry was installed, and do not
// call them. Reading arguments[0] relies on the row's minimum of one argument.
NativeOutcome entry_first(evaluator::Evaluator&, std::span<Value const> arguments) { return NativeOutcome::value(arguments[0]); }
NativeOutcome entry_second(evaluator::Evaluator&, std::span<Value const>) { return NativeOutcome::decline(); }

// The path is followed from the body (join args "hi"): two cdrs leave ("hi") and the car is the
// string itself, which goes into literal slot 3.
constexpr LiteralSite GREETING_SITES[] = { { 3, "dda", "hi" } };

// f and g are checked always (g only verified, with a literal), r only with
// the REPL rows.
constexpr TableRow ROWS[] = {
    { .name = "f", .min_arguments = 1, .max_arguments = 1, .entry = entry_first, .attach_always = true, .literal_sites = {} },
    { .name = "g", .min_arguments = 0, .max_arguments = 0, .entry = nullptr, .attach_always = true, .literal_sites = GREETING_SITES },
    { .name = "r", .min_arguments = 0, .max_arguments = 2, .entry = entry_second, .attach_always = false, .literal_sites = {} },
};

// These must stay the same syntax as the closures the fixture defines, or no attachment succeeds.
// Between them they cover a parameter list, a single variable taking all arguments and a dotted
// list.
constexpr RowText TEXTS[] = {
    { "f", "(x)", "(car x)" },
    { "g", "args", "(join args \"hi\")" },
    { "r", "(a . b)", "(vorl-branch a (join a b) 'none)" },
};

// A library of three closures that matches ROWS and TEXTS exactly, so that a test starts from a
// state that attaches and then spoils one thing.
class AttachTest : public testing_support::MachineTest {
protected:
    // The variable is cleared first because a value inherited from the environment would make
    // every attachment here refuse.
    AttachTest()
    {
        ::unsetenv("VORL_AOT_DISABLE");
        // Attachment requires o to be bound to itself, as it does t, so the hand-built library has
        // to supply the binding.
        bind("o", value::symbol("o"));
        define("f", "(vorl-closure (x) (car x))");
        define("g", "(vorl-closure args (join args \"hi\"))");
        define("r", "(vorl-closure (a . b) (vorl-branch a (join a b) 'none))");
    }
    // Clears the variable again even when a test stops at a failed assertion while it is set, so
    // that later tests in the process are not affected.
    ~AttachTest() override { ::unsetenv("VORL_AOT_DISABLE"); }

public:
    // Public, like the using declarations below, because the plain functions in MISMATCHES change
    // the library from outside the class.
    bool attach(bool include_repl) { return attach_rows(*evaluator, include_repl, ROWS, TEXTS); }
    evaluator::Closure& closure(std::string_view name) { return global(name).as_closure(); }
    using MachineTest::bind;
    using MachineTest::define;
};

TEST_F(AttachTest, InstallsEveryApplicableEntryWithFreshStamps)
{
    // Seven stores are noted beforehand so that the stamp expected below is a number other than
    // zero, which a stamp left unset could not match by chance.
    for (int store = 0; store < 7; ++store)
        testing_support::note_store(*evaluator, true);
    ASSERT_TRUE(attach(false));
    auto& f = closure("f");
    EXPECT_EQ(f.native_entry, &entry_first);
    EXPECT_EQ(f.native_stamp.library_mutations, 7u);
    // The stamp ties the entry to the bindings as they are after attaching, so attaching itself
    // must not leave the generation ahead of it.
    EXPECT_EQ(f.native_stamp.bindings, evaluator->globals().generation());
    EXPECT_EQ(f.min_arguments, 1u);
    EXPECT_EQ(f.max_arguments, 1u);
    EXPECT_EQ(closure("g").native_entry, nullptr); // verify-only
    EXPECT_EQ(closure("r").native_entry, nullptr); // not asked for
    // The slots are sized for the real table although this small one fills just slot 3; the
    // others, such as slot 0, stay nil.
    ASSERT_EQ(evaluator->literals().size(), LITERAL_SLOT_COUNT);
    // The literal is the very string of the body, not a copy.
    EXPECT_EQ(evaluator->literals()[3].object(), closure("g").body.cdr().cdr().car().object());
    EXPECT_TRUE(evaluator->literals()[0].is_nil());

    // Attaching over an attached library is allowed: the second call adds the REPL row that the
    // first one left alone.
    ASSERT_TRUE(attach(true));
    EXPECT_EQ(closure("r").native_entry, &entry_second);
    EXPECT_EQ(closure("r").max_arguments, 2u);
}

// One way to spoil the fixture's library. The change runs on a library that would attach, and
// reason is compared word for word.
struct Mismatch {
    char const* what;
    void (*change)(AttachTest&);
    bool include_repl;
    char const* reason; // as attach_failure gives it to the build's check
};

// Most changes hit g, the second row, so that f has already matched when the check fails. The
// captured scope case calls an outer closure with t, which leaves an inner closure with the right
// parameters and body but with y bound around it. The missing r is asked for with include_repl
// set, since r is not checked otherwise.
Mismatch const MISMATCHES[] = {
    { "a body differing in one symbol", [](AttachTest& t) { t.define("g", "(vorl-closure args (join args \"ho\"))"); }, false,
        "row g: the body differs from the live definition" },
    { "a captured scope", [](AttachTest& t) { t.define("g", "((vorl-closure (y) (vorl-closure args (join args \"hi\"))) t)"); }, false,
        "row g: the closure captures bindings" },
    { "a row bound to nil", [](AttachTest& t) { t.bind("g", Value()); }, false, "row g: not bound to a host closure" },
    { "a row bound to a primitive", [](AttachTest& t) { t.bind("g", Value::primitive(value::Primitive::car)); }, false,
        "row g: not bound to a host closure" },
    { "a REPL row missing when asked for", [](AttachTest& t) { t.bind("r", Value()); }, true, "row r: not bound to a host closure" },
    { "t rebound", [](AttachTest& t) { t.bind("t", value::symbol("true")); }, false, "t is not bound to itself" },
    { "o bound to nil", [](AttachTest& t) { t.bind("o", Value()); }, false, "o is not bound to itself" },
    { "car rebound", [](AttachTest& t) { t.bind("car", Value::primitive(value::Primitive::cdr)); }, false,
        "car is not bound to its primitive" },
    { "err rebound", [](AttachTest& t) { t.bind("err", Value::primitive(value::Primitive::id)); }, false,
        "err is not bound to its primitive" },
    { "vorl/repl-host missing", [](AttachTest& t) { t.bind("vorl/repl-host", Value()); }, false,
        "vorl/repl-host is not bound to its primitive" },
    { "primitive names no longer resolved", [](AttachTest& t) { t.bind("bootstrap-primitives", Value()); }, false,
        "car does not resolve to its primitive" },
};

// The parameter is an index into MISMATCHES, so each case gets a fixture of its own and no change
// carries over to the next.
class AttachMismatchTest : public AttachTest, public ::testing::WithParamInterface<size_t> { };

TEST_P(AttachMismatchTest, InstallsNothing)
{
    Mismatch const& mismatch = MISMATCHES[GetParam()];
    mismatch.change(*this);
    EXPECT_EQ(attach_failure(*evaluator, mismatch.include_repl, ROWS, TEXTS, nullptr), mismatch.reason) << mismatch.what;
    // A marker: a successful attachment would replace this single literal by a full set of slots,
    // so a size of one afterwards shows that the literals were left alone.
    evaluator->set_literals({ value::symbol("old") });
    EXPECT_FALSE(attach(mismatch.include_repl)) << mismatch.what;
    // The row of f matches in each of these cases, yet it gets no entry, because all applicable
    // rows are checked before any is installed.
    EXPECT_EQ(closure("f").native_entry, nullptr) << mismatch.what;
    EXPECT_EQ(evaluator->literals().size(), 1u) << mismatch.what;
}

// The range follows the size of the array, so a case added there is run without a change here.
INSTANTIATE_TEST_SUITE_P(Cases, AttachMismatchTest, ::testing::Range<size_t>(0, std::size(MISMATCHES)));

TEST_F(AttachTest, UnreadableOrMissingTextsFail)
{
    // The text begins with a complete form, but the word after it makes the row unreadable: a text
    // has to hold exactly one form.
    RowText const unreadable[] = { { "f", "(x)", "(car x) extra" }, TEXTS[1], TEXTS[2] };
    RowText const unreadable_parameters[] = { { "f", "(x", "(car x)" }, TEXTS[1], TEXTS[2] };
    RowText const misnamed[] = { { "g", "(x)", "(car x)" }, TEXTS[1], TEXTS[2] };
    struct {
        std::span<RowText const> texts;
        char const* reason;
    } const cases[] = {
        { unreadable, "row f: the body text does not read as one form" },
        { unreadable_parameters, "row f: the parameter text does not read as one form" },
        { misnamed, "row f: its texts are missing" },
        { std::span<RowText const>(TEXTS, 1), "row g: its texts are missing" },
    };
    for (auto const& c : cases) {
        // The reason and the refusal are asked for separately, so that the two functions are seen
        // to agree on the same texts.
        EXPECT_EQ(attach_failure(*evaluator, false, ROWS, c.texts, nullptr), c.reason);
        EXPECT_FALSE(attach_rows(*evaluator, false, ROWS, c.texts)) << c.reason;
    }
    EXPECT_EQ(closure("f").native_entry, nullptr);
}

TEST_F(AttachTest, RebindingToTheSameDefinitionAttachesTheNewClosure)
{
    ASSERT_TRUE(attach(false));
    // This binds a new closure to f with no entry of its own; the earlier entry belongs to the
    // closure that was replaced. Attaching compares syntax and not identity, so the new one is
    // accepted and stamped.
    define("f", "(vorl-closure (x) (car x))");
    ASSERT_TRUE(attach(false));
    EXPECT_EQ(closure("f").native_entry, &entry_first);
    EXPECT_EQ(closure("f").native_stamp.bindings, evaluator->globals().generation());
}

TEST_F(AttachTest, DisabledChangesNothing)
{
    ::setenv("VORL_AOT_DISABLE", "", 1);
    // The variable is set to an empty string, so being set at all is what disables attachment.
    // Once it is unset the same library attaches, which shows that the variable is read again on
    // each call.
    EXPECT_FALSE(attach(true));
    EXPECT_FALSE(protect_dependencies(*evaluator));
    EXPECT_EQ(closure("f").native_entry, nullptr);
    EXPECT_FALSE(closure("f").body.as_pair().is_library_cell());
    ::unsetenv("VORL_AOT_DISABLE");
    EXPECT_TRUE(attach(true));
}

TEST_F(AttachTest, ProtectionSkipsWhatOnlyGlobeReaches)
{
    // The first list will be reachable from globe and from another global, the second from globe
    // alone; just the first is to be marked.
    Value shared = read("(shared cell)");
    Value only_globe = read("(only globe)");
    Value cycle = read("(a b c)");
    // The last of the three pairs points back to the first, so the marking walk has to notice
    // cells it has already visited in order to end.
    cycle.cdr().cdr().as_pair().set_cdr(cycle); // (a b c a b c ...)
    bind("globe", Value::list({ Value::pair(value::symbol("x"), shared), Value::pair(value::symbol("y"), only_globe) }));
    bind("other", Value::list({ shared, cycle }));
    ASSERT_TRUE(protect_dependencies(*evaluator));
    EXPECT_TRUE(shared.as_pair().is_library_cell());
    EXPECT_TRUE(shared.cdr().as_pair().is_library_cell());
    EXPECT_FALSE(only_globe.as_pair().is_library_cell());
    // The pairs that make up globe are left unmarked too, even though one of its entries leads to
    // a marked list.
    EXPECT_FALSE(global("globe").as_pair().is_library_cell());
    EXPECT_TRUE(cycle.as_pair().is_library_cell() && cycle.cdr().as_pair().is_library_cell()
        && cycle.cdr().cdr().as_pair().is_library_cell());
    // Closures are opened: parameters and body.
    EXPECT_TRUE(closure("f").body.as_pair().is_library_cell());
    EXPECT_TRUE(closure("r").params.as_pair().is_library_cell());
    cycle.cdr().cdr().as_pair().set_cdr(Value()); // let the cycle be freed
}

TEST(SameSyntax, ComparesNodeByNode)
{
    // A text compares equal to the list of its characters, since that is what a text is. A nil
    // element counts, so (a nil) is longer than (a).
    struct Case {
        char const* a;
        char const* b;
        bool same;
    };
    Case const cases[] = {
        { "(f (g x) . y)", "(f (g x) . y)", true },
        { "(f (g x) . y)", "(f (g x) y)", false },
        { "(a \"bc\" \\d)", "(a (\\b \\c) \\d)", true },
        { "(a b)", "(a c)", false },
        { "(a nil)", "(a)", false },
        { "nil", "nil", true },
        { "x", "(x)", false },
    };
    for (auto const& c : cases) {
        vorl::bootstrap_reader::Reader a(c.a), b(c.b);
        EXPECT_EQ(value::same_syntax(MUST(a.read_one()), MUST(b.read_one())), c.same) << c.a << " vs " << c.b;
    }
    EXPECT_TRUE(value::same_syntax(Value::primitive(value::Primitive::car), Value::primitive(value::Primitive::car)));
    EXPECT_FALSE(value::same_syntax(Value::primitive(value::Primitive::car), Value::primitive(value::Primitive::cdr)));
    // Cyclic structure terminates.
    Value a = value::list({ value::symbol("x") });
    // Two separate cycles, so that the comparison cannot finish by finding that both sides are the
    // same object.
    Value b = value::list({ value::symbol("x") });
    a.as_pair().set_cdr(a);
    b.as_pair().set_cdr(b);
    EXPECT_TRUE(value::same_syntax(a, b));
    // Cuts both cycles so that the pairs no longer keep each other alive.
    a.as_pair().set_cdr(Value());
    b.as_pair().set_cdr(Value());
}

TEST(LiteralAt, FollowsCarAndCdrSteps)
{
    vorl::bootstrap_reader::Reader reader("(a (b \"s\") . c)");
    Value value = MUST(reader.read_one());
    // An empty path takes no step and answers the value itself. Comparing objects shows that the
    // walk gives the very node and not an equal copy.
    EXPECT_EQ(literal_at(value, "")->object(), value.object());
    // From (a (b "s") . c) the steps give ((b "s") . c), then (b "s"), then ("s") and at last the
    // string.
    EXPECT_EQ(literal_at(value, "dada")->object(), value.cdr().car().cdr().car().object());
    EXPECT_TRUE(literal_at(value, "dd")->is_symbol("c"));
    EXPECT_FALSE(literal_at(value, "aa")); // the car of the symbol a
    // Two cdrs reach the symbol c, and a third has no pair to step into, so there is no answer.
    EXPECT_FALSE(literal_at(value, "ddd"));
    EXPECT_TRUE(literal_at(value, "xa")->is_pair()); // any letter but a is a cdr
}

TEST(RowTexts, PrintedSyntaxReadsBack)
{
    char const* const texts[] = {
        "(vorl-branch (id (car x) 'a) (lit . sym) \"q\\\"uo\\\\te\")",
        "(f \\a \\( \\  \\\n \"\" (x . y) .x)",
        "args",
        "(\"λ✓\" \\λ)",
    };
    // The round trip is judged by syntax and not by text, so the printer is free to write a form
    // differently from the input.
    for (auto const* text : texts) {
        vorl::bootstrap_reader::Reader reader(text);
        Value value = MUST(reader.read_one());
        auto printed = syntax_text(value);
        ASSERT_TRUE(printed.ok()) << text << ": " << printed.error().message;
        vorl::bootstrap_reader::Reader back(printed.value());
        EXPECT_TRUE(value::same_syntax(MUST(back.read_one()), value)) << text << " printed as " << printed.value();
    }
    // Sharing is not kept: a list that occurs twice is written out twice, which is the same
    // syntax.
    Value shared = value::list({ value::symbol("s") });
    EXPECT_EQ(MUST(syntax_text(value::list({ shared, shared }))), "((s) (s))");

    Value cyclic = value::list({ value::symbol("x") });
    cyclic.as_pair().set_cdr(cyclic);
    // A surrogate code point has no UTF-8 encoding of its own, so there is no text to print for
    // it.
    Value const surrogate = Value::character(0xd800);
    // Each of these would fail to read back as the same value: the symbol "a b", for one, would
    // read as two symbols.
    struct {
        Value value;
        char const* message;
    } const unwritable[] = {
        { value::symbol("nil"), "symbol cannot be written for the bootstrap reader: \"nil\"" },
        { value::symbol("a b"), "symbol cannot be written for the bootstrap reader: \"a b\"" },
        { value::symbol(""), "symbol cannot be written for the bootstrap reader: \"\"" },
        { value::symbol("."), "symbol cannot be written for the bootstrap reader: \".\"" },
        { Value::primitive(value::Primitive::car), "value cannot be written for the bootstrap reader" },
        { Value::stream(3), "value cannot be written for the bootstrap reader" },
        { cyclic, "cyclic structure cannot be written for the bootstrap reader" },
        { surrogate, "character cannot be written for the bootstrap reader" },
        { value::list({ Value::character('a'), surrogate }), "character cannot be written for the bootstrap reader" },
    };
    for (auto const& c : unwritable) {
        auto printed = syntax_text(c.value);
        ASSERT_TRUE(printed.is_error()) << testing_support::show(c.value);
        EXPECT_EQ(printed.error().message, c.message) << testing_support::show(c.value);
    }
    // The cycle is cut after the loop, because the cases hold this value and print it.
    cyclic.as_pair().set_cdr(Value());
}

// The builder's refusals, for a definition that could not be a row.
TEST_F(AttachTest, RowTextsRefuseWhatCannotBeARow)
{
    // The body reads as a row's would, but y is bound outside the closure, and a row's texts carry
    // parameters and body alone. Table names not defined in this fixture do not cause the error.
    define("pair", "((vorl-closure (y) (vorl-closure (x) (id (type x) y))) 'pair)");
    auto texts = row_texts_source(evaluator->globals());
    ASSERT_TRUE(texts.is_error());
    EXPECT_EQ(texts.error().message, "definition of pair captures a scope");

    // With pair put right, the next refusal can show. Here digits is a parameter, so the place
    // where the table expects a string holds a symbol.
    define("pair", "(vorl-closure (x) (id (type x) 'pair))");
    define("vorl/decimal-count-text", "(vorl-closure (count fuel digits) (join count digits))");
    texts = row_texts_source(evaluator->globals());
    ASSERT_TRUE(texts.is_error());
    EXPECT_EQ(texts.error().message, "literal site 0 of vorl/decimal-count-text does not land on a string");
}

TEST(NativeTable, RowsAreWellFormed)
{
    // Gathered over the whole table, so that a name or slot used by two different rows is caught
    // as well as one repeated within a row.
    std::set<std::string_view> names;
    std::set<size_t> slots;
    bool past_verify_only = false;
    for (auto const& row : TABLE) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_LE(row.min_arguments, row.max_arguments) << row.name;
        // The verify-only rows come first: no entry, no arguments.
        bool verify_only = !row.entry && row.max_arguments == 0;
        // Once a row of another kind has been seen, a verify-only row is out of place.
        EXPECT_FALSE(verify_only && past_verify_only) << row.name;
        past_verify_only = past_verify_only || !verify_only;
        for (auto const& site : row.literal_sites) {
            EXPECT_TRUE(slots.insert(site.slot).second) << row.name;
            EXPECT_LT(site.slot, LITERAL_SLOT_COUNT);
        }
    }
    // The slots are distinct and each is below the count, so having this many of them means that
    // no slot is left without a site.
    EXPECT_EQ(slots.size(), LITERAL_SLOT_COUNT);
}

} // namespace
} // namespace vorl
