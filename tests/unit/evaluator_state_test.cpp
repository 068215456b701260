/*
 * Pins how variables are stored and found: local scopes, the table of globals with its two
 * shortcuts, and the evaluator that puts a scope in front of the globals. Names compare by text,
 * but the shortcuts compare storage, so many tests make a second Name of equal text on purpose.
 * The shortcuts stay correct through generations and ownership: a binding raises the table's
 * generation, which makes cache entries stale, and a site's cell serves just the table it was
 * filled from. The last tests check that stores into pairs are counted apart from bindings.
 */
#include "value/pair.h"
#include "value/value.h"
#include "value/bel_data.h"
#include "evaluator/closure.h"
#include "evaluator/evaluator.h"
#include "evaluator/global_bindings.h"
#include "evaluator/scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorl;
using evaluator::Evaluator;
using evaluator::GlobalBindings;
using evaluator::Scope;

namespace {

// Symbols serve as marker values, since their text shows at once which binding answered.
Value sym(char const* text) { return value::symbol(text); }

// A value that is not a symbol gives "?", so a wrong answer shows up as a failed comparison, and
// symbol_text is not called on it.
std::string text_of(Value const& value) { return value.is_symbol() ? std::string(value.symbol_text()) : "?"; }

} // namespace

// Inserts five times under three names, to show where each binding lands and that a repeated name
// replaces its value.
TEST(Scope, InsertFillsTwoSlotsThenTheMap)
{
    Scope scope;
    EXPECT_TRUE(scope.is_empty());
    auto a = Name::make("a");
    scope.insert(a, sym("1"));
    scope.insert(Name::make("a"), sym("2")); // same text, other storage
    scope.insert(Name::make("b"), sym("3"));
    // Both slots are taken by a and b, so the third name is the first to go to the map. The insert
    // after it finds c there and overwrites it.
    scope.insert(Name::make("c"), sym("4"));
    scope.insert(Name::make("c"), sym("5"));

    EXPECT_TRUE(scope.slot(0).name->same_text("a"));
    EXPECT_EQ(text_of(scope.slot(0).value), "2");
    EXPECT_TRUE(scope.slot(1).name->same_text("b"));
    EXPECT_EQ(scope.map().size(), 1u);
    // The size counts names, not inserts: two slots and one map entry make 3.
    EXPECT_EQ(scope.size(), 3u);

    struct Case {
        char const* name;
        char const* expected; // null when unbound
    } cases[] = { { "a", "2" }, { "b", "3" }, { "c", "5" }, { "d", nullptr } };
    for (auto const& c : cases) {
        auto const* by_text = scope.find(std::string_view(c.name));
        auto const* by_name = scope.find(*Name::make(c.name));
        // Compares addresses, so both kinds of lookup must reach the same stored value and not
        // just equal ones.
        EXPECT_EQ(by_text, by_name) << c.name;
        if (!c.expected) {
            EXPECT_EQ(by_text, nullptr) << c.name;
        } else {
            // Stops before the null pointer would be read on the next line.
            ASSERT_NE(by_text, nullptr) << c.name;
            EXPECT_EQ(text_of(*by_text), c.expected);
        }
    }

    // A copy is independent of the original.
    auto copy = make_ref<Scope>(scope);
    // One insert adds a name and the other changes one the original also has, so both ways of
    // leaking into the original are covered.
    copy->insert(Name::make("d"), sym("6"));
    copy->insert(Name::make("a"), sym("7"));
    EXPECT_EQ(scope.find(std::string_view("d")), nullptr);
    EXPECT_EQ(text_of(*scope.find(std::string_view("a"))), "2");
    EXPECT_EQ(text_of(*copy->find(std::string_view("a"))), "7");
    // The copy is counted for itself, and the one reference held here is its only holder.
    EXPECT_EQ(copy->ref_count(), 1u);
}

TEST(Scope, ManyBindingsAndDecodedSlots)
{
    // Past the inline places the bindings move to the heap; lookups by
    // storage, by text and through copies still agree.
    Scope scope;
    // Keeps every Name alive, so that the loop below can look it up by the very storage it was
    // bound with.
    std::vector<Ref<Name>> names;
    for (int i = 0; i < 20; ++i) {
        names.push_back(Name::make("n" + std::to_string(i)));
        scope.insert(names.back(), sym(("v" + std::to_string(i)).c_str()));
    }
    // Rebinds a name that already lives in the map, through another storage. The size must stay
    // 20.
    scope.insert(Name::make("n13"), sym("again"));
    EXPECT_EQ(scope.size(), 20u);
    // Twenty names less the two in the slots leave 18.
    EXPECT_EQ(scope.map().size(), 18u);
    auto copy = make_ref<Scope>(scope);
    copy->insert(Name::make("n3"), sym("changed"));
    for (int i = 0; i < 20; ++i) {
        // Index 13 was rebound before the copy was made, so both scopes show it. Index 3 was
        // changed in the copy alone.
        std::string expected = i == 13 ? "again" : "v" + std::to_string(i);
        ASSERT_NE(scope.find(*names[i]), nullptr) << i;
        EXPECT_EQ(text_of(*scope.find(*names[i])), expected);
        // A new Name of equal text must lead to the same address as the original storage.
        EXPECT_EQ(scope.find(*Name::make("n" + std::to_string(i))), scope.find(*names[i]));
        EXPECT_EQ(text_of(*copy->find(*names[i])), i == 3 ? "changed" : expected);
    }
    EXPECT_EQ(scope.find(std::string_view("n20")), nullptr);

    // The decoder may fill slot 1 alone: the next insert takes slot 0.
    Scope decoded;
    decoded.set_slot(1, Name::make("b"), sym("2"));
    decoded.map_insert(Name::make("c"), sym("3"));
    EXPECT_TRUE(decoded.slot(0).is_empty());
    // An empty slot 0 must neither match a name nor be read as if it held one.
    EXPECT_EQ(decoded.find(std::string_view("a")), nullptr);
    decoded.insert(Name::make("a"), sym("1"));
    EXPECT_TRUE(decoded.slot(0).name->same_text("a"));
    EXPECT_EQ(decoded.size(), 3u);
    EXPECT_EQ(text_of(*decoded.find(std::string_view("c"))), "3");
    // Both slots are full by now, so d joins c in the map, which then has 2 entries.
    decoded.insert(Name::make("d"), sym("4"));
    EXPECT_EQ(decoded.map().size(), 2u);
}

TEST(Scope, HintsAndLayoutsAnswerOnlyWhatFindAnswers)
{
    // A name the decoder left bound twice by one storage: a hint at the
    // second place answers what find answers, the first, in copies too.
    auto a = Name::make("a");
    Scope decoded;
    // set_slot and map_insert place bindings directly. Calling insert twice with one name would
    // replace the first value and never produce this double binding.
    decoded.set_slot(0, a, sym("first"));
    decoded.map_insert(a, sym("second"));
    auto copy = make_ref<Scope>(decoded);
    // Derived from the name once and handed to find_hinted along with it, so it must come from the
    // same Name as the lookup.
    uint64_t bits = Scope::name_bits(*a);
    for (Scope const* scope : { &decoded, copy.ptr() }) {
        // Places 0 and 1 are the slots, so 2 is the first map entry, the second binding of a. The
        // hint is passed by reference, so it is set again for each scope.
        uint32_t hint = 2;
        ASSERT_EQ(scope->find_hinted(*a, bits, hint), scope->find(*a));
        EXPECT_EQ(text_of(*scope->find(*a)), "first");
    }

    // A layout holds for its closure serial and generation, until any other
    // change to the scope; a rebind keeps it.
    Scope scope;
    scope.insert(a, sym("1"));
    // The first number is the closure serial and the second the generation. The calls below change
    // one of them at a time.
    scope.set_layout(7, 3);
    Value values[1] = { sym("2") };
    // A wrong generation, a wrong serial and a wrong number of values are each refused. The value
    // read further down shows that the array was left alone.
    EXPECT_FALSE(scope.rebind_layout(7, 4, values));
    EXPECT_FALSE(scope.rebind_layout(8, 3, values));
    EXPECT_FALSE(scope.rebind_layout(7, 3, {}));
    // Rebinding swaps: the scope now holds "2", and the array gets back the old "1".
    ASSERT_TRUE(scope.rebind_layout(7, 3, values));
    EXPECT_EQ(text_of(*scope.find(*a)), "2");
    EXPECT_EQ(text_of(values[0]), "1");
    // A second rebind succeeds without another set_layout, since the first kept the layout.
    EXPECT_TRUE(scope.rebind_layout(7, 3, values));
    // Even an insert that just replaces the value of a bound name ends the layout.
    scope.insert(a, sym("3"));
    EXPECT_FALSE(scope.rebind_layout(7, 3, values));
    scope.set_layout(7, 3);
    // Emptying the scope and binding the same name again gives equal contents, but the earlier
    // layout must not come back with them.
    scope.clear();
    scope.insert(a, sym("4"));
    EXPECT_FALSE(scope.rebind_layout(7, 3, values));
    EXPECT_EQ(make_ref<Scope>(scope)->count(), 1u);
    scope.set_layout(7, 3);
    // A copy does not inherit the layout, although the original still has one at this point.
    EXPECT_FALSE(make_ref<Scope>(scope)->rebind_layout(7, 3, values));
}

// A site remembers the address of a global's value. The steps below follow one site through a
// rebind, growth, a replaced map and a moved table.
TEST(GlobalBindings, SiteCellsFollowRebindingAndEndWithTheirMap)
{
    GlobalBindings globals;
    auto x = Name::make("x");
    globals.insert(Name::make("x"), sym("one"));
    evaluator::GlobalSite site;
    // The first lookup finds the name in the map and leaves the address of its value in site.cell.
    EXPECT_EQ(text_of(*globals.lookup(*x, site)), "one");
    Value const* cell = site.cell;

    // Rebinding, and binding enough other names to grow the map, keep the
    // cell; it holds the new value.
    globals.insert(Name::make("x"), sym("two"));
    // A thousand new names force the map to grow. The values must not change address as it does,
    // or the stored cell would dangle.
    for (int i = 0; i < 1000; ++i)
        globals.insert(Name::make("g" + std::to_string(i)), Value());
    EXPECT_EQ(globals.lookup(*x, site), cell);
    EXPECT_EQ(text_of(*globals.lookup(*x, site)), "two");
    // This lookup has no site and goes through the table's cache, which must show the new value
    // too.
    EXPECT_EQ(text_of(*globals.lookup(*x)), "two");

    // An unbound name is looked for again at the next lookup.
    evaluator::GlobalSite later;
    // A failed lookup leaves nothing in the site that could hide a later binding.
    EXPECT_EQ(globals.lookup(*Name::make("later"), later), nullptr);
    globals.insert(Name::make("later"), sym("now"));
    EXPECT_EQ(text_of(*globals.lookup(*Name::make("later"), later)), "now");

    // A replaced map: sites and the cache look again.
    GlobalBindings::Map map;
    map.emplace(Name::make("x"), sym("three"));
    // The old map's values go away with it, so the pointer saved in cell is not used from here on.
    globals.replace_map(std::move(map));
    EXPECT_EQ(text_of(*globals.lookup(*x, site)), "three");
    EXPECT_EQ(text_of(*globals.lookup(*x)), "three");
    // The name was bound in the old map but is absent from the new one, so the site's former cell
    // must not answer for it.
    EXPECT_EQ(globals.lookup(*Name::make("later"), later), nullptr);

    // A moved table: its sites look again; another table never answers from
    // this one's cells.
    GlobalBindings moved(std::move(globals));
    EXPECT_EQ(text_of(*moved.lookup(*x, site)), "three");
    GlobalBindings other;
    other.insert(Name::make("x"), sym("four"));
    // One site is handed to two tables in turn. Each must notice that the cell belongs to the
    // other and search its own map, hence "four" and then "three".
    EXPECT_EQ(text_of(*other.lookup(*x, site)), "four");
    EXPECT_EQ(text_of(*moved.lookup(*x, site)), "three");
}

// Follows a single cache slot from empty through filled and stale to refilled.
TEST(GlobalBindings, CacheHitsOnlyForTheSameStorageAndGeneration)
{
    GlobalBindings globals;
    auto x = Name::make("x");
    globals.insert(Name::make("x"), sym("one"));
    EXPECT_EQ(globals.generation(), 1u);

    size_t slot = GlobalBindings::cache_slot(*x);
    // The slot comes from the address of the characters, not from the text. The address is divided
    // by 16 and cut to 9 bits, giving 0 to 511. For example, 0x2010 becomes 513 and then slot 1.
    EXPECT_EQ(slot, (reinterpret_cast<uintptr_t>(x->characters()) >> 4) & 511);
    EXPECT_TRUE(globals.cache_entry(slot).name.is_null());

    // A miss fills the slot; the next lookup is answered by it.
    EXPECT_EQ(text_of(*globals.lookup(*x)), "one");
    // Name::make gave the binding another storage, so this shows that the slot keeps the Name that
    // was looked up and not the one that was bound.
    EXPECT_EQ(globals.cache_entry(slot).name.ptr(), x.ptr());
    EXPECT_EQ(globals.cache_entry(slot).generation, 1u);
    // The answer points into the cache entry itself, so refilling the slot changes the value
    // behind a pointer kept from here.
    EXPECT_EQ(globals.lookup(*x), &globals.cache_entry(slot).value);

    // Rebinding, even of another name, makes the entry stale; it is refilled
    // with the new generation.
    globals.insert(Name::make("x"), sym("two"));
    globals.insert(Name::make("y"), sym("three"));
    // One insert above and two here make 3, as rebinding x counts just like binding y.
    EXPECT_EQ(globals.generation(), 3u);
    // Inserting does not touch the cache. The entry still says 1, and the next lookup sees the
    // difference from 3 and searches again.
    EXPECT_EQ(globals.cache_entry(slot).generation, 1u);
    EXPECT_EQ(text_of(*globals.lookup(*x)), "two");
    EXPECT_EQ(globals.cache_entry(slot).generation, 3u);

    // An unbound name leaves the slot as it was.
    EXPECT_EQ(globals.lookup(*Name::make("unbound")), nullptr);
    EXPECT_EQ(globals.find("y"), globals.find(*Name::make("y")));
}

// Two Names of equal text that share a slot must both find the global, each pushing the other out
// of the cache.
TEST(GlobalBindings, EqualTextsInOtherStoragesTakeTurnsInOneSlot)
{
    GlobalBindings globals;
    globals.insert(Name::make("shared"), sym("value"));
    auto first = Name::make("shared");
    // Find a second storage of the same text that lands in the same slot.
    std::vector<Ref<Name>> kept;
    RefPtr<Name> second;
    // Makes Names until one falls in the slot of the first. The rejected ones stay alive, since a
    // freed address could be handed out again and the search might go round the same few slots.
    while (!second) {
        auto candidate = Name::make("shared");
        if (GlobalBindings::cache_slot(*candidate) == GlobalBindings::cache_slot(*first))
            second = candidate;
        else
            kept.push_back(candidate); // keep it alive so addresses move on
    }
    size_t slot = GlobalBindings::cache_slot(*first);
    // The second round starts with the slot held by the second storage, so the change back to the
    // first is checked as well.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(text_of(*globals.lookup(*first)), "value");
        EXPECT_EQ(globals.cache_entry(slot).name.ptr(), first.ptr());
        EXPECT_EQ(text_of(*globals.lookup(*second)), "value");
        EXPECT_EQ(globals.cache_entry(slot).name.ptr(), second.ptr());
    }
}

TEST(Evaluator, LookupPrefersTheScopeAndReportsUnboundNames)
{
    auto evaluator = Evaluator::create_empty();
    evaluator->bind_global(Name::make("x"), sym("global"));
    auto x = Name::make("x");

    Scope scope;
    scope.insert(Name::make("x"), sym("local"));
    EXPECT_EQ(text_of(MUST(evaluator->lookup_symbol(scope, *x))), "local");
    // The scope answered, so the search must not have reached the globals, and x's cache slot is
    // still empty.
    EXPECT_TRUE(evaluator->globals().cache_entry(GlobalBindings::cache_slot(*x)).name.is_null());

    Scope empty;
    // With nothing bound locally, the same name falls through to the global value.
    EXPECT_EQ(text_of(MUST(evaluator->lookup_symbol(empty, *x))), "global");

    auto missing = Name::make("missing");
    auto failed = evaluator->lookup_symbol(empty, *missing);
    ASSERT_TRUE(failed.is_error());
    EXPECT_EQ(failed.error().message, "unbound symbol: missing");
    // The failure is not remembered: once the name is bound, the same lookup succeeds.
    evaluator->bind_global(Name::make("missing"), sym("found"));
    EXPECT_EQ(text_of(MUST(evaluator->lookup_symbol(empty, *missing))), "found");
}

TEST(Evaluator, StoresIntoAGlobalsPairAreSeenWithoutANewBindingsGeneration)
{
    auto evaluator = Evaluator::create_empty();
    evaluator->bind_global(Name::make("cell"), Value::list({ sym("a") }));
    auto cell = Name::make("cell");
    Scope empty;
    // The returned value shares its pair with the global, so the store made through it below
    // changes what the global holds.
    Value before = MUST(evaluator->lookup_symbol(empty, *cell));
    before.as_pair().set_car(sym("b"));
    // The evaluator is told of the store by a call of its own, made after the pair has changed.
    evaluator->note_pair_store(before.as_pair());
    // The one bind above accounts for this 1. The binding stays the same pair, so entries that
    // hold it need no refresh.
    EXPECT_EQ(evaluator->globals().generation(), 1u);
    EXPECT_EQ(text_of(MUST(evaluator->lookup_symbol(empty, *cell)).car()), "b");
}

TEST(Evaluator, CountersRiseOnlyForTheirOwnEvents)
{
    enum class Event { PlainStore, LibraryStore, Bind };
    // The bindings counter rises on binds, the library counter on stores to marked pairs, and the
    // evaluator's generation on all three events. The last row has two binds, one plain store and
    // two library stores, which gives 2, 5 and 2.
    struct Case {
        std::vector<Event> events;
        uint64_t bindings;
        uint64_t generation;
        uint64_t library_mutations;
    } cases[] = {
        { {}, 0, 0, 0 },
        { { Event::PlainStore }, 0, 1, 0 },
        { { Event::LibraryStore }, 0, 1, 1 },
        { { Event::Bind }, 1, 1, 0 },
        { { Event::Bind, Event::Bind, Event::PlainStore, Event::LibraryStore, Event::LibraryStore }, 2, 5, 2 },
    };
    for (auto const& c : cases) {
        // Every case needs its own evaluator, as the expected counts start from zero.
        auto evaluator = Evaluator::create_empty();
        EXPECT_TRUE(std::holds_alternative<evaluator::CompilerNeverActivated>(evaluator->compiler()));
        Value plain = Value::pair(Value(), Value());
        Value library = Value::pair(Value(), Value());
        // The mark sits on the pair itself and is all that sets the two pairs apart.
        library.as_pair().mark_library_cell();
        for (auto event : c.events) {
            switch (event) {
            case Event::PlainStore:
                // No field is written here. The notice alone moves the counters.
                evaluator->note_pair_store(plain.as_pair());
                break;
            case Event::LibraryStore:
                evaluator->note_pair_store(library.as_pair());
                break;
            case Event::Bind:
                // Binds the same name to the same empty value each time. A repeat still counts, as
                // the last row expects 2.
                evaluator->bind_global(Name::make("g"), Value());
                break;
            }
        }
        EXPECT_EQ(evaluator->globals().generation(), c.bindings);
        EXPECT_EQ(evaluator->generation(), c.generation);
        EXPECT_EQ(evaluator->library_mutations(), c.library_mutations);
    }
}
