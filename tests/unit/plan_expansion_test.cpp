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
    // Present: what the expansion evaluates, closure bodies included.
    // Absent: what it only quotes (nof's case keys a and d, fn's tags lit
    // and clo), the variables dyn binds (lock, throw) and special forms.
    struct Case {
        char const* head;
        size_t count;
        std::vector<char const*> present;
        std::vector<char const*> absent;
    };
    Case const cases[] = {
        { "fn", 2, { "fn", "vorl/kernel-list", "scope" }, { "lit", "clo", "quote" } },
        { "let", 3, { "let", "fn", "vorl/kernel-list", "scope" }, { "lit", "clo" } },
        { "let", 4, { "fn", "do", "scope" }, { "clo" } },
        { "do", 2, { "fn", "do", "scope" }, { "clo" } },
        { "pcase", 4, { "let", "fn", "vorl/kernel-list", "scope", "pcase" }, { "if", "clo" } },
        { "nof", 2, { "let", "rev", "repeat", "push", "zap", "for", "cons", "scope", "atomic", "case", "err", "xar" },
            { "a", "d", "lock", "bad-place", "clo", "lit", "dyn", "where" } },
        { "set", 2, { "set", "vorl/assign" }, { "where" } },
        { "catch", 2, { "fn", "bind", "do", "scope" }, { "throw", "ccc", "dyn" } },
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
        for (char const* name : c.absent)
            EXPECT_EQ(std::find(found.begin(), found.end(), name), found.end()) << c.head << " has " << name << ": " << all;
        for (auto const& name : found)
            EXPECT_EQ(name.find("vorl-placeholder"), std::string::npos) << c.head;
    }
    // Shapes no planner relies on are not derived.
    EXPECT_FALSE(public_plan_expansion_names(*evaluator, "let", 7));
    EXPECT_FALSE(public_plan_expansion_names(*evaluator, "when", 2));
}

// The image holds what the library as built gives now, for every planned
// macro at its fewest and most operands and a few counts between.
TEST_F(PlanTest, StoredExpansionNamesAreTheDerivedOnes)
{
    for (auto const& shape : compiled::plan::planned_expansion_shapes()) {
        for (size_t count : { shape.fewest, shape.fewest + 1, shape.fewest + 2, shape.most }) {
            if (count > shape.most)
                continue;
            auto stored = public_plan_expansion_names(*evaluator, shape.head, count);
            auto derived = compiled::plan::public_plan_derive_expansion_names(*evaluator, shape.head, count);
            ASSERT_TRUE(stored && derived) << shape.head << " " << count;
            EXPECT_EQ(texts(*stored), texts(*derived)) << shape.head << " " << count;
        }
    }
}

// The names do not hold what an expansion binds around the caller's forms:
// those forms see that binding, whatever the caller binds. Only catch binds
// one, throw, and its planner plans the body with throw bound.
TEST_F(PlanTest, ExpansionsBindNoNameAroundTheCallersFormsButThrow)
{
    for (auto const& shape : compiled::plan::planned_expansion_shapes()) {
        for (size_t count = shape.fewest; count <= std::min(shape.most, shape.fewest + 2); ++count) {
            auto binders = compiled::plan::public_plan_derive_expansion_binders(*evaluator, shape.head, count);
            ASSERT_TRUE(binders) << shape.head << " " << count;
            std::vector<std::string> expected;
            if (shape.head == "catch")
                expected.push_back("throw");
            EXPECT_EQ(texts(*binders), expected) << shape.head << " " << count;
        }
    }
}

// How the derivation reads code, on macros added to the library: what it
// evaluates counts, what it only quotes does not, a closure's parameters
// count only outside that closure, and quoted data that runs later counts.
TEST_F(PlanTest, ExpansionNamesFollowEvaluation)
{
    struct Case {
        char const* definition;
        std::vector<char const*> present;
        std::vector<char const*> absent;
        // The names bound around the caller's form.
        std::vector<std::string> binders;
    };
    Case const cases[] = {
        // A closure body, quoted by fn, runs in the caller's scope.
        { "(mac tm (x) (list 'fn '(p) (list 'join 'p 'zz x)))", { "fn", "join", "zz", "scope" }, { "p" }, { "p" } },
        // A parameter shadows only within its closure.
        { "(mac tm (x) (list 'join (list 'fn '(p) 'p) 'p x))", { "join", "p" }, {}, {} },
        // Quoted in one place, evaluated in another.
        { "(mac tm (x) (list 'join ''q 'q x))", { "join", "q" }, {}, {} },
        { "(mac tm (x) (list 'join ''q x))", { "join" }, { "q" }, {} },
        // A default and a type test run where the parameters before them
        // are bound.
        { "(mac tm (x) (list 'fn '(p (o r p) (t s zz)) x))", { "zz" }, { "p", "r", "s" }, { "p", "r", "s" } },
        // dyn binds its variable; the body reads it.
        { "(mac tm (x) (list 'dyn 'w t x))", {}, { "w" }, { "w" } },
        { "(mac tm (x) (list 'dyn 'w t (list 'join 'w x)))", { "w" }, {}, { "w" } },
        // A closure literal runs later: all its symbols count.
        { "(mac tm (x) (list (list 'quote '(lit clo nil (p) (join p zz))) x))", { "join", "zz", "p" }, {}, {} },
        // Code quoted next to scope may run in the caller's scope: every
        // symbol counts.
        { "(mac tm (x) (list 'vorl/kernel-list ''lit ''clo 'scope ''(p) ''(join p zz)))", { "join", "zz", "p", "clo" },
            {}, {} },
    };
    for (auto const& c : cases) {
        run(c.definition);
        // The macro joins the library the derivation reads, ahead of the
        // definitions of tm before it.
        Value const* printer_globe = evaluator->globals().find("vorl/printer-globe");
        ASSERT_TRUE(printer_globe);
        Value library = Value::pair(Value::pair(value::symbol("tm"), run("tm")), *printer_globe);
        evaluator->globals().insert(Name::make("vorl/printer-globe"), library);
        auto names = compiled::plan::public_plan_derive_expansion_names(*evaluator, "tm", 1);
        ASSERT_TRUE(names) << c.definition;
        auto found = texts(*names);
        std::string all;
        for (auto const& name : found)
            all += name + " ";
        for (char const* name : c.present)
            EXPECT_NE(std::find(found.begin(), found.end(), name), found.end()) << c.definition << " lacks " << name << ": " << all;
        for (char const* name : c.absent)
            EXPECT_EQ(std::find(found.begin(), found.end(), name), found.end()) << c.definition << " has " << name << ": " << all;
        if (auto binders = compiled::plan::public_plan_derive_expansion_binders(*evaluator, "tm", 1)) {
            EXPECT_EQ(texts(*binders), c.binders) << c.definition;
        }
    }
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

// The stored names hold while the library does: a program that rebinds the
// planned macro, a macro its expansion calls or a function it calls leaves
// the form without a plan.
TEST_F(PlanTest, RebindingWhatTheExpansionCallsDeclines)
{
    EXPECT_NE(top_plan("(nof 2 'p)"), "none");
    for (char const* change : { "(mac nof args ''boom)", "(mac zap args ''boom)", "(mac case args ''boom)",
             "(mac repeat args ''boom)", "(set rev (fn (x) 'boom))" }) {
        auto fresh = testing_support::fresh_library();
        MUST(fresh->evaluate_bel(MUST(document::read_one(*fresh, change))));
        EXPECT_FALSE(compiled::plan::make_public_plan(*fresh, MUST(document::read_one(*fresh, "(nof 2 'p)")))) << change;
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

// The names of a shape are derived from one call of placeholder operands per
// operand count. That stands for every call only while no planned macro, nor
// any macro its expansion calls, branches on the shape of its operands: the
// full expansion of a call of symbols, lists, quoted forms, numbers and
// strings must be the placeholder call's with the operands put in, up to the
// variables uvar makes.
class FullExpansion {
public:
    explicit FullExpansion(evaluator::Evaluator& evaluator)
        : m_evaluator(evaluator)
    {
        for (Value rest = *evaluator.globals().find("vorl/printer-globe"); rest.is_pair(); rest = rest.cdr()) {
            if (rest.car().is_pair() && rest.car().car().is_symbol())
                m_library.try_emplace(std::string(rest.car().car().symbol_text()), rest.car().cdr());
        }
        m_vmark = m_library.at("vmark");
    }

    // [form] with every library macro call in it expanded, quoted data
    // included.
    Value expand(Value const& form, size_t depth = 0)
    {
        if (!form.is_pair() || depth > 2048)
            return form;
        Value const& head = form.car();
        if (head.is_symbol()) {
            auto bound = m_library.find(std::string(head.symbol_text()));
            if (bound != m_library.end() && bound->second.is_pair() && bound->second.car().is_symbol("lit")
                && bound->second.cdr().car().is_symbol("mac")) {
                std::vector<Value> call { bound->second.cdr().cdr().car() };
                for (Value rest = form.cdr(); rest.is_pair(); rest = rest.cdr())
                    call.push_back(Value::list({ value::symbol("quote"), rest.car() }));
                auto expansion = m_evaluator.runtime_call("bootstrap-evaluator", { Value::list(std::move(call)) });
                EXPECT_TRUE(expansion.ok()) << head.symbol_text();
                return expansion.ok() ? expand(expansion.value(), depth + 1) : Value();
            }
        }
        return Value::pair(expand(form.car(), depth + 1), expand(form.cdr(), depth + 1));
    }

    // Whether [a] and [b] are the same tree, each uvar variable of [a]
    // standing for one of [b].
    bool same(Value const& a, Value const& b)
    {
        if (!a.is_pair() || !b.is_pair())
            return value::identical(a, b);
        bool a_uvar = value::identical(a.car(), m_vmark);
        bool b_uvar = value::identical(b.car(), m_vmark);
        if (a_uvar || b_uvar) {
            if (!a_uvar || !b_uvar)
                return false;
            auto [at, fresh] = m_uvars.try_emplace(a.object(), b.object());
            return at->second == b.object() && (!fresh || m_taken.insert(b.object()).second);
        }
        return same(a.car(), b.car()) && same(a.cdr(), b.cdr());
    }

    void forget_uvars()
    {
        m_uvars.clear();
        m_taken.clear();
    }

private:
    evaluator::Evaluator& m_evaluator;
    std::map<std::string, Value> m_library;
    Value m_vmark;
    std::map<RefCountedBase const*, RefCountedBase const*> m_uvars;
    std::set<RefCountedBase const*> m_taken;
};

// [tree] with each placeholder replaced by its operand.
Value put_in(Value const& tree, std::vector<Value> const& holes, std::vector<Value> const& operands)
{
    for (size_t index = 0; index < holes.size(); ++index) {
        if (value::identical(tree, holes[index]))
            return operands[index];
    }
    if (!tree.is_pair())
        return tree;
    return Value::pair(put_in(tree.car(), holes, operands), put_in(tree.cdr(), holes, operands));
}

TEST_F(PlanTest, PlannedMacrosDoNotBranchOnOperandShapes)
{
    FullExpansion full(*evaluator);
    char const* const kinds[] = { "y", "(y z)", "'q", "2", "\"s\"" };
    // Whether some call of [head] with [count] operands expands unlike its
    // placeholder call.
    auto branches = [&](std::string_view head, size_t count) {
        std::vector<Value> holes;
        for (size_t index = 1; index <= count; ++index)
            holes.push_back(value::symbol("vorl-placeholder-" + std::to_string(index)));
        Value general = full.expand(Value::pair(value::symbol(head), Value::list(std::vector<Value>(holes))));
        // One call per kind, and one that mixes them.
        for (size_t kind = 0; kind <= std::size(kinds); ++kind) {
            std::vector<Value> operands;
            for (size_t index = 0; index < count; ++index)
                operands.push_back(read(kinds[kind < std::size(kinds) ? kind : index % std::size(kinds)]));
            Value call = full.expand(Value::pair(value::symbol(head), Value::list(std::vector<Value>(operands))));
            full.forget_uvars();
            if (!full.same(put_in(general, holes, operands), call))
                return true;
        }
        return false;
    };
    for (auto const& shape : compiled::plan::planned_expansion_shapes()) {
        for (size_t count = shape.fewest; count <= std::min(shape.most, shape.fewest + 1); ++count)
            EXPECT_FALSE(branches(shape.head, count)) << shape.head << " with " << count << " operands";
    }
    // letu makes one variable for a symbol and several for a list.
    EXPECT_TRUE(branches("letu", 2));
}

} // namespace
} // namespace vorl
