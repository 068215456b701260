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
        if (row.uses_as(accelerated::direct))
            EXPECT_TRUE(table.contains(row.host_name())) << row.name << " is not a row of the compiled-function table";
        EXPECT_FALSE(row.uses_as(accelerated::predicate) && !recorded) << row.name;
    }
    EXPECT_EQ(accelerated::find("no such name"), nullptr);
    // Every recorded name is a seed, so the library guard covers it.
    auto seeds = library::library_seeds();
    for (auto const& row : accelerated::rows()) {
        if (row.uses & (accelerated::compared | accelerated::replaced))
            EXPECT_NE(std::find(seeds.begin(), seeds.end(), row.name), seeds.end()) << row.name;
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
};

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t SAMPLE = 6; // every sixth rebinding under the sanitizers
#else
constexpr size_t SAMPLE = 1;
#endif

// For every library function a plan may call directly and every global its
// definition reaches: rebound to a function that answers something else,
// the call (by its name and through another global bound to the very same
// definition) answers what the Bel definition answers.
TEST(AcceleratedNames, RebindingWhatADirectCallReachesChangesItsAnswer)
{
    struct Call {
        char const* name;
        char const* arguments;
    };
    Call const calls[] = {
        { "append", "'(a) '(b c)" },
        { "cons", "'a '(b)" },
        { "list", "'a 'b" },
        { "get", "'b '((a . 1) (b . 2))" },
    };
    auto probe = fresh_library();
    size_t rebound = 0;
    for (auto const& row : accelerated::rows()) {
        if (!row.uses_as(accelerated::direct))
            continue;
        auto const* call = std::find_if(std::begin(calls), std::end(calls), [&](Call const& c) { return row.name == c.name; });
        ASSERT_NE(call, std::end(calls)) << row.name << " has no call here";
        std::string direct = "(" + std::string(row.name) + " " + call->arguments + ")";
        std::string aliased = "(vorl-test-alias " + std::string(call->arguments) + ")";
        for (auto const& name : names_of(probe->library().dependencies_of(probe->globals(), row.name))) {
            if (rebound++ % SAMPLE != 0)
                continue;
            SCOPED_TRACE(std::string(row.name) + " after rebinding " + name);
            Twins twins;
            for (std::string text : { "(set vorl-test-alias " + std::string(row.name) + ")",
                     "(set " + name + " (fn args 'changed))" })
                twins.both(text);
            for (auto const& text : { direct, aliased }) {
                auto [with, without] = twins.both(text);
                EXPECT_EQ(with, without) << text;
            }
        }
    }
    EXPECT_GT(rebound, 8u);
}

} // namespace
} // namespace vorl
