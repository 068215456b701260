// The names of library macro expansions that the planners guard, derived
// from the library when it is activated.
#include "plan_fixture.h"

#include <algorithm>

namespace vorl {
namespace {

using compiled::plan::public_plan_expansion_names;
using testing_support::PlanTest;

std::vector<std::string> texts(std::vector<Value> const& names)
{
    std::vector<std::string> out;
    for (auto const& name : names)
        out.emplace_back(name.symbol_text());
    return out;
}

TEST_F(PlanTest, ExpansionNamesComeFromTheLibrary)
{
    struct Case {
        char const* head;
        size_t count;
        std::vector<char const*> present;
    };
    Case const cases[] = {
        { "fn", 2, { "vorl/kernel-list", "scope" } },
        { "let", 3, { "fn", "vorl/kernel-list", "scope" } },
        { "let", 4, { "fn", "do", "scope" } },
        { "do", 2, { "fn", "do", "scope" } },
        { "pcase", 4, { "let", "fn", "vorl/kernel-list", "scope", "pcase" } },
        { "nof", 2, { "let", "rev", "repeat", "push", "zap", "for", "cons", "scope" } },
        { "set", 2, { "set" } },
        { "catch", 2, { "ccc", "fn", "bind", "throw" } },
    };
    for (auto const& c : cases) {
        auto names = public_plan_expansion_names(*evaluator, c.head, c.count);
        ASSERT_TRUE(names) << c.head << " " << c.count;
        auto found = texts(*names);
        std::string all;
        for (auto const& name : found)
            all += name + " ";
        for (char const* name : c.present)
            EXPECT_NE(std::find(found.begin(), found.end(), name), found.end()) << c.head << " lacks " << name << ": " << all;
        for (auto const& name : found)
            EXPECT_EQ(name.find("vorl-placeholder"), std::string::npos) << c.head;
    }
    // Shapes no planner relies on are not derived.
    EXPECT_FALSE(public_plan_expansion_names(*evaluator, "let", 7));
    EXPECT_FALSE(public_plan_expansion_names(*evaluator, "when", 2));
}

} // namespace
} // namespace vorl
