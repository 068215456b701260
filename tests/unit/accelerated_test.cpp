// The accelerated library names: the list against the library image, the
// dependency sets derived from the library's definitions, and, for every
// library function a plan calls directly, every global its definition
// reaches rebound so that its meaning changes: the planned and the
// interpreted evaluator must still agree.
#include "capture.h"
#include "compiled/table.h"
#include "evaluator/accelerated.h"
#include "evaluator/closure.h"
#include "evaluator/library.h"
#include "plan_fixture.h"

#include <set>
#include <string>
#include <vector>

namespace vorl {
namespace {

using namespace evaluator;
using testing_support::fresh_library;

std::set<std::string> names_of(library::NameMap const& map)
{
    std::set<std::string> names;
    for (auto const& [name, value] : map)
        names.insert(std::string(name->text()));
    return names;
}

TEST(AcceleratedNames, RowsAreDistinctAndServedByTheImage)
{
    auto evaluator = fresh_library();
    std::set<std::string_view> seen;
    std::set<std::string_view> table;
    for (auto const& row : compiled::TABLE)
        table.insert(row.name);
    for (auto const& row : accelerated::rows()) {
        EXPECT_TRUE(seen.insert(row.name).second) << row.name;
        EXPECT_EQ(accelerated::find(row.name), &row);
        bool recorded = row.uses & (accelerated::compared | accelerated::replaced);
        if (recorded || row.uses_as(accelerated::direct)) {
            Value const* host = evaluator->globals().find(row.host_name());
            EXPECT_TRUE(host && host->is_closure()) << row.name << " has no host closure " << row.host_name();
        }
        // Attaching checks a directly called closure against the library.
        if (row.uses_as(accelerated::direct)) {
            EXPECT_TRUE(table.contains(row.host_name())) << row.name << " is not a row of the compiled-function table";
        }
        EXPECT_FALSE(row.uses_as(accelerated::predicate) && !recorded) << row.name;
    }
    EXPECT_EQ(accelerated::find("no such name"), nullptr);
    // Every recorded name is a seed, so the library guard covers it.
    auto seeds = library::library_seeds();
    for (auto const& row : accelerated::rows()) {
        if (row.uses & (accelerated::compared | accelerated::replaced)) {
            EXPECT_NE(std::find(seeds.begin(), seeds.end(), row.name), seeds.end()) << row.name;
        }
    }
}

TEST(AcceleratedNames, DependenciesAreDerivedFromTheLibrary)
{
    auto evaluator = fresh_library();
    auto& library = evaluator->library();
    struct Case {
        char const* name;
        std::vector<char const*> reaches;
        std::vector<char const*> not_reached;
    };
    Case const cases[] = {
        { "append", { "append", "vorl/append-onto", "bootstrap-reverse-onto", "car", "cdr", "join" }, { "reduce", "cons" } },
        { "list", { "list", "append", "vorl/append-onto", "bootstrap-reverse-onto" }, { "reduce" } },
        { "cons", { "cons", "reduce", "join", "no" }, { "vorl/append-onto" } },
        { "get", { "get", "find", "some", "let", "=" }, {} },
        { "map", { "vorl/map-one", "vorl/map-many", "rev", "bootstrap-reverse-onto" }, {} },
    };
    for (auto const& c : cases) {
        auto names = names_of(library.dependencies_of(evaluator->globals(), c.name));
        for (char const* name : c.reaches)
            EXPECT_TRUE(names.contains(name)) << c.name << " should reach " << name;
        for (char const* name : c.not_reached)
            EXPECT_FALSE(names.contains(name)) << c.name << " should not reach " << name;
        // The library guard expects all of it.
        for (auto const& name : names)
            EXPECT_TRUE(library.library_guard.expected.contains(name)) << c.name << ": " << name;
    }
    EXPECT_TRUE(library.dependencies_of(evaluator->globals(), "no such name").empty());
    EXPECT_EQ(library.function_guard(evaluator->globals(), "no such name"), nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t SAMPLE = 6; // every sixth rebinding under the sanitizers
#else
constexpr size_t SAMPLE = 1;
#endif

// A planning evaluator and an interpreting one, given the same texts.
struct Twins {
    std::unique_ptr<evaluator::Evaluator> planned { fresh_library() };
    std::unique_ptr<evaluator::Evaluator> interpreted { fresh_library(true) };

    static std::string outcome(evaluator::Evaluator& evaluator, std::string_view text)
    {
        Value form = MUST(document::read_one(evaluator, text));
        test_support::Capture out(1);
        test_support::Capture err(2);
        auto value = evaluator.evaluate_bel(form);
        std::string result;
        if (value.ok()) {
            auto printed = evaluator.format_value(value.release_value());
            result = printed.ok() ? printed.value() : "unprintable";
        } else {
            result = "error " + value.error().message;
        }
        return result + " [" + out.take() + "|" + err.take() + "]";
    }

    // Both outcomes of [text]; the planned one first.
    std::pair<std::string, std::string> both(std::string_view text)
    {
        std::string with = outcome(*planned, text);
        ::setenv("VORL_AOT_DISABLE", "1", 1);
        std::string without = outcome(*interpreted, text);
        ::unsetenv("VORL_AOT_DISABLE");
        return { with, without };
    }

    // The cell of [name] in globe, and its value now.
    static std::pair<Value, Value> cell(evaluator::Evaluator& evaluator, std::string_view name)
    {
        for (Value const* rest = evaluator.globals().find("globe"); rest && rest->is_pair(); rest = &rest->cdr()) {
            Value const& entry = rest->car();
            if (entry.is_pair() && entry.car().is_symbol(name))
                return { entry, entry.cdr() };
        }
        return {};
    }

    // Puts [value] back into the globe cell [cell] with the host's own xdr,
    // which no rebinding in globe reaches.
    static void restore(evaluator::Evaluator& evaluator, Value const& cell, Value const& value)
    {
        auto quoted = [](Value const& v) { return value::list({ value::symbol("quote"), v }); };
        MUST(evaluator.runtime_form(value::list({ value::symbol("xdr"), quoted(cell), quoted(value) })));
    }

    // Runs [texts] in both after rebinding [name] in globe with [rebinding],
    // then binds [name] to its value again; the outcomes of [texts].
    std::vector<std::pair<std::string, std::string>> with_rebound(
        std::string const& name, std::string const& rebinding, std::span<std::string const> texts)
    {
        auto [planned_cell, planned_value] = cell(*planned, name);
        auto [interpreted_cell, interpreted_value] = cell(*interpreted, name);
        EXPECT_TRUE(planned_cell.is_pair() && interpreted_cell.is_pair()) << name;
        both(rebinding);
        std::vector<std::pair<std::string, std::string>> outcomes;
        for (auto const& text : texts)
            outcomes.push_back(both(text));
        if (planned_cell.is_pair())
            restore(*planned, planned_cell, planned_value);
        if (interpreted_cell.is_pair())
            restore(*interpreted, interpreted_cell, interpreted_value);
        return outcomes;
    }
};

// The calls that exercise a row: planned (by its head or as a direct call)
// or handed to its host closure by the guarded call.
struct Call {
    char const* name;
    char const* arguments;
};

constexpr Call CALLS[] = {
    { "append", "'(a) '(b c)" },
    { "cons", "'a '(b)" },
    { "list", "'a 'b" },
    { "get", "'b '((a . 1) (b . 2))" },
    { "map", "car '((a) (b))" },
    { "find", "(fn (x) (id x 'b)) '(a b)" },
    { "=", "'a 'a" },
};

// For every row above and every global its definition reaches (all of them
// for the functions a plan calls directly, an even sample of at most twelve
// for the others): rebound to a function that answers something else, the
// call (by its name and through another global bound to the very same
// value) answers what the Bel definition answers.
TEST(AcceleratedNames, RebindingWhatACallReachesChangesItsAnswer)
{
    auto probe = fresh_library();
    size_t rebound = 0;
    for (auto const& call : CALLS) {
        auto const* row = accelerated::find(call.name);
        ASSERT_NE(row, nullptr) << call.name;
        auto reached = names_of(probe->library().dependencies_of(probe->globals(), call.name));
        ASSERT_FALSE(reached.empty()) << call.name;
        std::vector<std::string> names(reached.begin(), reached.end());
        size_t stride = row->uses_as(accelerated::direct) ? 1 : (names.size() + 11) / 12;
        std::string direct = "(" + std::string(call.name) + " " + call.arguments + ")";
        std::string aliased = "(vorl-test-alias " + std::string(call.arguments) + ")";
        Twins twins;
        twins.both("(set vorl-test-alias " + std::string(call.name) + ")");
        std::string const texts[] = { direct, aliased };
        // The untouched library first, then each rebinding and back.
        auto untouched = twins.both(direct);
        EXPECT_EQ(untouched.first, untouched.second) << direct;
        for (size_t index = 0; index < names.size(); index += stride) {
            std::string const& name = names[index];
            if (rebound++ % SAMPLE != 0)
                continue;
            for (auto const& [with, without] : twins.with_rebound(name, "(set " + name + " (fn args 'changed))", texts))
                EXPECT_EQ(with, without) << call.name << " after rebinding " << name;
            auto again = twins.both(direct);
            EXPECT_EQ(again, untouched) << call.name << " after restoring " << name;
        }
    }
    EXPECT_GT(rebound, 50u);
}

} // namespace
} // namespace vorl
