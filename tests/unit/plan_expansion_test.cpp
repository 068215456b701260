// The names of library macro expansions that the planners guard, derived
// from the library when it is activated.
#include "compiled/table.h"
#include "plan_fixture.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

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

void symbols_of(Value const& value, std::set<std::string>& out, size_t depth = 0)
{
    for (Value x = value; depth < 256; x = x.cdr()) {
        if (x.is_symbol())
            out.insert(std::string(x.symbol_text()));
        if (!x.is_pair())
            return;
        symbols_of(x.car(), out, depth + 1);
    }
}

// The native translations answer what their Bel definitions answer only
// while no parameter of a definition, nor a variable of a fn or let in its
// body, takes a name that a macro call there expands into.
TEST_F(PlanTest, TranslatedDefinitionsCaptureNoExpansionName)
{
    std::map<std::string, Value> library;
    for (Value rest = *evaluator->globals().find("vorl/printer-globe"); rest.is_pair(); rest = rest.cdr()) {
        if (rest.car().is_pair() && rest.car().car().is_symbol())
            library.try_emplace(std::string(rest.car().car().symbol_text()), rest.car().cdr());
    }
    auto is_macro = [&](Value const& head) {
        if (!head.is_symbol())
            return false;
        auto bound = library.find(std::string(head.symbol_text()));
        return bound != library.end() && bound->second.is_pair() && bound->second.car().is_symbol("lit")
            && bound->second.cdr().is_pair() && bound->second.cdr().car().is_symbol("mac");
    };
    size_t checked = 0;
    std::function<void(Value const&, std::set<std::string> const&, std::string_view)> walk;
    walk = [&](Value const& form, std::set<std::string> const& bound, std::string_view row) {
        if (!form.is_pair() || form.car().is_symbol("quote"))
            return;
        Value const& head = form.car();
        if (is_macro(head)) {
            size_t count = 0;
            for (Value rest = form.cdr(); rest.is_pair(); rest = rest.cdr())
                ++count;
            auto names = compiled::plan::public_plan_derive_expansion_names(*evaluator, head.symbol_text(), count);
            ASSERT_TRUE(names) << row << ": " << head.symbol_text() << " " << count;
            for (auto const& name : *names)
                EXPECT_FALSE(bound.contains(std::string(name.symbol_text())))
                    << row << ": " << head.symbol_text() << " expands into " << name.symbol_text();
            ++checked;
        }
        std::set<std::string> inner = bound;
        if ((head.is_symbol("fn") || head.is_symbol("let")) && form.cdr().is_pair())
            symbols_of(form.cdr().car(), inner);
        for (Value rest = form; rest.is_pair(); rest = rest.cdr())
            walk(rest.car(), inner, row);
    };
    for (auto const& row : compiled::TABLE) {
        // (lit clo ENV PARAMS BODY); image-only host functions have none.
        auto definition = library.find(std::string(row.name));
        if (definition == library.end() || !definition->second.is_pair())
            continue;
        Value const& rest = definition->second.cdr().cdr().cdr();
        std::set<std::string> bound;
        symbols_of(rest.car(), bound);
        walk(rest.cdr().car(), bound, row.name);
    }
    EXPECT_GT(checked, 0u);
}

} // namespace
} // namespace vorl
