/*
 * Exercises the Value type and the helpers built on it: sharing by reference count, list building,
 * text conversion, source sites, comparison, cached expansions and the table of primitives.
 * Several tests run a table of cases and compare results by the printed shape that show() gives,
 * with symbols() building short lists. Pairs are shared and mutable, so a test that closes a list
 * into a cycle has to open it again before it ends.
 */
#include "value/host_expansion.h"
#include "value/syntax.h"
#include "value/pair.h"
#include "value/value.h"
#include "value/bel_data.h"
#include "evaluator/closure.h"
#include "value/primitive.h"
#include "evaluator/scope.h"
#include "os/source_site.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace vorl;

namespace {

Value sym(char const* text) { return value::symbol(text); }

// The symbols of [text] split at spaces, as a proper list.
Value symbols(std::string const& text)
{
    std::vector<Value> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        values.push_back(value::symbol(text.substr(start, end - start)));
        start = end + 1;
    }
    return value::list(std::move(values));
}

// A plain rendering for comparing shapes in tests.
std::string show(Value const& value)
{
    switch (value.tag()) {
    case Value::Tag::Nil:
        return "nil";
    case Value::Tag::Symbol:
        return std::string(value.symbol_text());
    case Value::Tag::Character:
        // The cast keeps one byte, so only ASCII characters print faithfully; expected strings
        // should stay within ASCII.
        return std::string("\\").append(1, static_cast<char>(value.as_character()));
    case Value::Tag::Stream:
        return std::string("<stream ").append(std::to_string(value.as_stream())).append(">");
    case Value::Tag::Closure:
        return "<closure>";
    case Value::Tag::Primitive:
        return std::string("<prim ").append(value::primitive_name(value.as_primitive())).append(">");
    case Value::Tag::Pair: {
        std::string out = "(";
        // The spine is followed in a loop and only elements recurse. A long list costs no stack,
        // but deep nesting through the car does, and a cyclic list would never end, so keep such
        // data away from this function.
        Value const* current = &value;
        while (current->is_pair()) {
            if (out.size() > 1)
                out += ' ';
            out += show(current->car());
            current = &current->cdr();
        }
        if (!current->is_nil())
            out += " . " + show(*current);
        return out + ")";
    }
    }
    return "?";
}

// Each call makes a new source object, so a test that compares source pointers must keep one
// result and reuse it.
Ref<os::source::Source> file_source() { return make_ref<os::source::Source>(os::source::Source::Kind::File, "/doc.vorl.md"); }

} // namespace

TEST(Value, CopiesShareObjectsAndAtomsStayInline)
{
    EXPECT_EQ(sizeof(Value), 16u);
    Value pair = Value::pair(sym("a"), Value::character('b'));
    {
        Value copy = pair;
        EXPECT_EQ(pair.object(), copy.object());
        EXPECT_EQ(pair.as_pair().ref_count(), 2u);
    }
    EXPECT_EQ(pair.as_pair().ref_count(), 1u);
    EXPECT_TRUE(pair.car().is_symbol("a"));
    EXPECT_EQ(pair.cdr().as_character(), U'b');

    struct Case {
        Value value;
        Value::Tag tag;
    } cases[] = {
        { Value(), Value::Tag::Nil },
        { sym("x"), Value::Tag::Symbol },
        { Value::character(0x10FFFF), Value::Tag::Character },
        { Value::stream(7), Value::Tag::Stream },
        { Value::primitive(value::Primitive::vorl_codex_turn), Value::Tag::Primitive },
        { pair, Value::Tag::Pair },
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.value.tag(), c.tag) << show(c.value);
    EXPECT_EQ(Value::primitive(value::Primitive::vorl_codex_turn).as_primitive(), value::Primitive::vorl_codex_turn);
}

TEST(Value, ListBuildsFromTheLastElement)
{
    std::vector<Value> three { sym("a"), sym("b"), sym("c") };
    std::vector<Value> drained { sym("keep"), sym("x"), sym("y") };
    // Takes the elements from index 1 on and removes them from the vector: x and y become (x y .
    // z) and only keep is left behind, which the size check at the end relies on.
    Value tail_list = Value::list_from(drained, 1, sym("z"));

    // A list with no elements is just its tail: nil by default, or t when t is given.
    struct Case {
        Value list;
        char const* expected;
    } cases[] = {
        { Value::list({}), "nil" },
        { Value::list({}, sym("t")), "t" },
        { Value::list({ sym("a") }), "(a)" },
        { Value::list({ sym("a"), sym("b") }, sym("c")), "(a b . c)" },
        { Value::list(std::span<Value const>(three)), "(a b c)" },
        { Value::list(std::vector<Value>(three)), "(a b c)" },
        { tail_list, "(x y . z)" },
        { Value::repeated(3, Value()), "(nil nil nil)" },
        { Value::repeated(0, sym("t")), "nil" },
        { value::list({ sym("p"), Value::list({ sym("q") }) }), "(p (q))" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(show(c.list), c.expected);
    EXPECT_EQ(drained.size(), 1u);
    EXPECT_TRUE(three[0].is_symbol("a")); // a borrowed slice is copied
}

TEST(Value, SymbolsAlwaysGetNewStorageButCompareByText)
{
    // Symbols with equal text are separate objects, so their addresses say nothing about equality;
    // identical() has to go by the text.
    Value first = value::symbol("foo");
    Value second = value::symbol("foo");
    EXPECT_NE(&first.as_name(), &second.as_name());
    EXPECT_TRUE(value::identical(first, second));
    // A symbol spelled nil is not the empty list. Nil has its own tag, so a test for nil must not
    // go by the text.
    Value nil_named = value::symbol("nil");
    EXPECT_TRUE(nil_named.is_symbol("nil"));
    EXPECT_FALSE(nil_named.is_nil());
}

TEST(Value, TextValueMakesOneCharacterPerScalarValue)
{
    EXPECT_TRUE(value::text_value("").is_nil());
    EXPECT_TRUE(value::source_text("", file_source(), 4).is_nil());

    auto elements = MUST(value::proper_list(value::text_value("aλ😀\n")));
    std::vector<char32_t> expected { U'a', U'λ', U'😀', U'\n' };
    ASSERT_EQ(elements.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(elements[i].as_character(), expected[i]);
    EXPECT_FALSE(value::text_value("ab").as_pair().has_site());

    // The no-break space separates words as the tab and the blanks do, giving (def, f and x). Runs
    // of white space and the ends of the text add no empty words.
    auto words = value::text_words("  (def\u00a0f\t x)\n");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(show(words[0]), "(\\( \\d \\e \\f)");
    EXPECT_EQ(show(words[2]), "(\\x \\))");
    EXPECT_TRUE(value::text_words(" \n").empty());

    // A sequence cut off by the end of the text cannot read past it.
    auto cut = MUST(value::proper_list(value::text_value("a\xe2\x82")));
    // One element for a and one for each of the two leftover bytes, so the count shows that the
    // cut-off sequence is neither dropped nor merged.
    EXPECT_EQ(cut.size(), 3u);
}

TEST(Value, SourceTextSitesFollowLines)
{
    auto source = file_source();
    struct Case {
        char const* text;
        uint64_t first_line;
        std::vector<uint64_t> lines;
    } cases[] = {
        { "ab\ncd", 10, { 10, 10, 10, 11, 11 } },
        { "\n", 3, { 3 } },
        { "x\n\ny", 1, { 1, 1, 2, 3 } },
    };
    for (auto const& c : cases) {
        Value text = value::source_text(c.text, source, c.first_line);
        std::vector<os::source::SourceSite const*> sites;
        for (Value const* at = &text; at->is_pair(); at = &at->cdr())
            sites.push_back(at->as_pair().site());
        ASSERT_EQ(sites.size(), c.lines.size()) << c.text;
        for (size_t i = 0; i < sites.size(); ++i) {
            ASSERT_NE(sites[i], nullptr);
            EXPECT_EQ(sites[i]->line(), c.lines[i]) << c.text << " at " << i;
            EXPECT_EQ(sites[i]->source().ptr(), source.ptr());
            if (i > 0 && c.lines[i] == c.lines[i - 1]) {
                EXPECT_EQ(sites[i], sites[i - 1]) << "one site per line";
            }
        }
    }
    EXPECT_FALSE(value::source_text("ab", nullptr, 1).as_pair().has_site());
}

TEST(Value, ProperListAcceptsOnlyNilTerminatedLists)
{
    EXPECT_TRUE(MUST(value::proper_list(Value())).empty());
    EXPECT_EQ(MUST(value::proper_list(symbols("a b c"))).size(), 3u);

    // Here c points back to a, so the whole list is the cycle. In rho, e points back to c while a
    // and b only lead into the loop, which a check against the first pair alone would never
    // notice.
    Value cyclic = symbols("a b c");
    cyclic.cdr().cdr().as_pair().set_cdr(cyclic);
    Value rho = symbols("a b c d e");
    rho.cdr().cdr().cdr().cdr().as_pair().set_cdr(rho.cdr().cdr());

    Value failing[] = { Value::pair(sym("a"), sym("b")), sym("a"), Value::character('x'), cyclic, rho };
    for (auto const& value : failing) {
        auto result = value::proper_list(value);
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error().message, "expected a proper list");
    }
    // Elements read before the failure stay in the caller's vector.
    std::vector<Value> out;
    // Both a and b are already stored when the tail c turns out not to be nil, so a filled vector
    // is no sign of success; the caller has to look at the result.
    EXPECT_TRUE(value::read_list_into(Value::list({ sym("a"), sym("b") }, sym("c")), out).is_error());
    EXPECT_EQ(out.size(), 2u);

    // Break the cycles so the test does not leak them.
    cyclic.cdr().cdr().as_pair().set_cdr(Value());
    rho.cdr().cdr().cdr().cdr().as_pair().set_cdr(Value());
}

TEST(Value, IdentityAndStructuralEquality)
{
    // identical() asks for the same object or equal atoms, while structurally_equal() goes into
    // pairs. Two separate lists (a b) are therefore equal but not identical.
    Value pair = symbols("a b");
    Value same_contents = symbols("a b");
    // Both functions compare closures as objects: these two are built alike and still count as
    // different.
    auto closure = Value::closure(make_ref<evaluator::Closure>(Value(), Value(), make_ref<evaluator::Scope>()));
    auto other_closure = Value::closure(make_ref<evaluator::Closure>(Value(), Value(), make_ref<evaluator::Scope>()));
    struct Case {
        Value a;
        Value b;
        bool identical;
        bool equal;
    } cases[] = {
        { Value(), Value(), true, true },
        { Value(), sym("nil"), false, false },
        { sym("foo"), sym("foo"), true, true },
        { sym("foo"), sym("fob"), false, false },
        { sym("foo"), sym("fooo"), false, false },
        { Value::character(3), Value::character(3), true, true },
        { Value::character(3), Value::stream(3), false, false },
        { Value::stream(3), Value::stream(3), true, true },
        { Value::primitive(value::Primitive::car), Value::primitive(value::Primitive::car), true, true },
        { Value::primitive(value::Primitive::car), Value::primitive(value::Primitive::cdr), false, false },
        { closure, closure, true, true },
        { closure, other_closure, false, false },
        { pair, pair, true, true },
        { pair, same_contents, false, true },
        { symbols("a b"), symbols("a c"), false, false },
        { Value::list({ sym("a") }, sym("b")), Value::list({ sym("a") }, sym("b")), false, true },
        { Value::list({ symbols("x y") }), Value::list({ symbols("x y") }), false, true },
        { symbols("a"), symbols("a b"), false, false },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(value::identical(c.a, c.b), c.identical) << show(c.a) << " id " << show(c.b);
        EXPECT_EQ(value::structurally_equal(c.a, c.b), c.equal) << show(c.a) << " = " << show(c.b);
    }
}

TEST(Value, ValueForFindsTheFirstMatchingKey)
{
    // ((a . p) x (b . q) (b . r))
    Value alist = Value::list({ Value::pair(sym("a"), sym("p")), sym("x"), Value::pair(sym("b"), sym("q")),
        Value::pair(sym("b"), sym("r")) });
    // Elements that are not pairs, like x, are skipped and do not match as a key. Of the two
    // entries for b the earlier one wins and gives q. In the last case b is found before the
    // dotted tail is reached.
    struct Case {
        Value key;
        Value list;
        char const* expected; // null for none
    } cases[] = {
        { sym("b"), alist, "q" },
        { sym("a"), alist, "p" },
        { sym("x"), alist, nullptr },
        { sym("c"), alist, nullptr },
        { sym("b"), Value(), nullptr },
        { sym("b"), Value::list({ Value::pair(sym("b"), sym("q")) }, sym("tail")), "q" },
    };
    for (auto const& c : cases) {
        auto found = value::value_for(c.key, c.list);
        if (!c.expected) {
            EXPECT_FALSE(found.has_value()) << show(c.key);
        } else {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(show(*found), c.expected);
        }
    }
}

TEST(Value, SitesAreSetOnceAndWithSourceCopies)
{
    auto first = make_ref<os::source::SourceSite>(1, file_source());
    auto second = make_ref<os::source::SourceSite>(2, nullptr);
    Value pair = symbols("a b");
    // A site can be set once: the second call returns false and changes nothing, so the first site
    // stays.
    EXPECT_TRUE(pair.as_pair().set_site(first));
    EXPECT_FALSE(pair.as_pair().set_site(second));
    EXPECT_EQ(pair.as_pair().site(), first.ptr());

    // Only the first pair is copied. The copy gets the new site and shares its cdr with the
    // original, so a change further down the list is seen through both.
    Value copy = Value::with_source(pair, second);
    EXPECT_NE(copy.object(), pair.object());
    EXPECT_EQ(copy.as_pair().site(), second.ptr());
    EXPECT_EQ(pair.as_pair().site(), first.ptr());
    EXPECT_EQ(copy.cdr().object(), pair.cdr().object());
    EXPECT_FALSE(copy.as_pair().is_library_cell());

    Value atom = sym("a");
    EXPECT_EQ(Value::with_source(atom, second).object(), atom.object());
}

// Each of these builds data a million levels deep in one direction and drops
// it; releasing or comparing by recursion would overflow the stack.
TEST(Value, MillionDeepDataIsReleasedAndComparedIteratively)
{
    constexpr size_t DEPTH = 1'000'000;
    {
        Value list = Value::repeated(DEPTH, sym("t"));
        Value other = Value::repeated(DEPTH, sym("t"));
        EXPECT_TRUE(value::structurally_equal(list, other));
        // One more element in front makes the lengths 1,000,001 and 1,000,000. All elements are
        // equal, so the difference shows only at the end and the comparison has to walk the whole
        // list.
        other = Value::list({ sym("t") }, std::move(other));
        EXPECT_FALSE(value::structurally_equal(list, other));
    }
    {
        Value chain;
        for (size_t i = 0; i < DEPTH; ++i)
            chain = Value::pair(std::move(chain), Value());
        Value copy;
        for (size_t i = 0; i < DEPTH; ++i)
            copy = Value::pair(std::move(copy), Value());
        EXPECT_TRUE(value::structurally_equal(chain, copy));
    }
    {
        // Closures capturing scopes that hold the next closure, and pairs
        // whose cached expansion holds the rest.
        Value value;
        // Each round wraps the previous value in a scope, a closure, an expansion and a pair, so
        // release has to pass through all four kinds in turn. The 250,000 rounds link a million
        // objects into one chain.
        for (size_t i = 0; i < DEPTH / 4; ++i) {
            auto scope = make_ref<evaluator::Scope>();
            // Moving hands over the only reference, so nothing outside the chain keeps a layer
            // alive and dropping the outermost value releases them all.
            scope->insert(Name::make("next"), std::move(value));
            value = Value::closure(make_ref<evaluator::Closure>(Value(), Value(), std::move(scope)));
            Value site = Value::pair(sym("m"), Value());
            auto expansion = std::make_unique<value::HostExpansion>();
            expansion->form = std::move(value);
            site.as_pair().set_expansion(std::move(expansion));
            value = std::move(site);
        }
    }
}

TEST(Value, ExpansionIsReplacedAndDropped)
{
    Value site = symbols("m x");
    EXPECT_EQ(site.as_pair().expansion(), nullptr);
    EXPECT_FALSE(site.as_pair().expansion_valid());
    Value form = symbols("expanded");
    auto expansion = std::make_unique<value::HostExpansion>();
    expansion->form = form;
    expansion->generation = 4;
    site.as_pair().set_expansion(std::move(expansion));
    site.as_pair().set_expansion_valid(true);
    ASSERT_NE(site.as_pair().expansion(), nullptr);
    EXPECT_EQ(site.as_pair().expansion()->generation, 4u);
    // One reference is the local variable, the other the expansion stored in the pair. Setting a
    // null expansion destroys the stored one, and the count returns to 1.
    EXPECT_EQ(form.as_pair().ref_count(), 2u);
    site.as_pair().set_expansion(nullptr);
    EXPECT_EQ(form.as_pair().ref_count(), 1u);
}

TEST(Primitive, IdsAndNamesRoundTrip)
{
    // The set catches two ids that share a name, which would leave the lookup by name unable to
    // return both.
    std::set<std::string_view> names;
    for (uint8_t id = 0; id < value::PRIMITIVE_COUNT; ++id) {
        auto primitive = value::primitive_from_id(id);
        ASSERT_TRUE(primitive.has_value());
        auto name = value::primitive_name(*primitive);
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(value::primitive_named(name), primitive);
    }
    // The highest id is 25, so 26 has to be refused. A primitive added after vorl_codex_turn would
    // take 26, and the numbers here have to move with it.
    EXPECT_FALSE(value::primitive_from_id(26).has_value());
    EXPECT_FALSE(value::primitive_named("apply").has_value());
    EXPECT_EQ(value::primitive_name(value::Primitive::vorl_bind), "vorl-bind");
    EXPECT_EQ(static_cast<int>(value::Primitive::vorl_codex_turn), 25);
}
