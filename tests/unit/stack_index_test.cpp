// The Bel stack index against the walks it replaces: library::ordinary_stack
// and the Bel function binding, on hand-made stacks and on random stacks that
// grow and shrink the way the Bel-level evaluator's stack does, with stores
// into their pairs through xar and xdr.
#include "evaluator/library.h"
#include "evaluator/stack_index.h"
#include "machine/primitives/primitives.h"
#include "machine_fixture.h"

#include <random>

namespace vorl {
namespace {

using evaluator::StackIndex;
using testing_support::show;

bool is_pair_kind(Value const& value) { return value.is_pair() || value.is_closure() || value.is_primitive(); }

// The Bel function binding walked directly: the binding cell, nil, or none
// where the Bel walk fails.
std::optional<Value> walked_binding(Value const& variable, Value const& stack, Value const& smark)
{
    for (Value const* s = &stack; !s->is_nil(); s = &s->cdr()) {
        if (!s->is_pair())
            return std::nullopt;
        Value const& entry = s->car();
        if (!entry.is_nil() && !entry.is_pair())
            return std::nullopt;
        Value e = entry.is_pair() ? entry.car() : Value();
        if (!is_pair_kind(e))
            continue;
        if (!e.is_pair())
            return std::nullopt;
        if (!value::identical(e.car(), smark) || !is_pair_kind(e.cdr()))
            continue;
        if (!e.cdr().is_pair())
            return std::nullopt;
        Value const& rest = e.cdr();
        if (!rest.car().is_symbol("bind"))
            continue;
        if (!rest.cdr().is_nil() && !rest.cdr().is_pair())
            return std::nullopt;
        Value cell = rest.cdr().is_pair() ? rest.cdr().car() : Value();
        if (cell.is_nil())
            continue;
        if (!cell.is_pair())
            return std::nullopt;
        if (value::identical(cell.car(), variable))
            return cell;
    }
    return Value();
}

std::string shown(std::optional<Value> const& answer) { return answer ? show(*answer) : "fails"; }

class StackIndexTest : public testing_support::MachineTest {
protected:
    StackIndexTest()
    {
        bind("smark", smark);
        closure = MUST(run("(vorl-closure (x) x)"));
    }

    // A stack entry (E A): E read from [text], with M standing for smark at
    // the head, X for a closure and P for a primitive anywhere.
    Value entry(std::string_view text)
    {
        Value form = substitute(read(text));
        return value::list({ form, Value() });
    }

    Value substitute(Value const& value)
    {
        if (value.is_symbol("M"))
            return smark;
        if (value.is_symbol("X"))
            return closure;
        if (value.is_symbol("P"))
            return Value::primitive(value::Primitive::car);
        if (!value.is_pair())
            return value;
        return Value::pair(substitute(value.car()), substitute(value.cdr()));
    }

    void expect_agreement(Value const& stack, std::string const& context)
    {
        EXPECT_EQ(index.ordinary(stack, smark), evaluator::library::ordinary_stack(stack, smark)) << context;
        for (char const* name : { "x", "y", "err" }) {
            Value variable = value::symbol(name);
            EXPECT_EQ(shown(index.binding(variable, stack, smark)), shown(walked_binding(variable, stack, smark)))
                << context << " binding " << name;
        }
    }

    Value smark = read("(nil)");
    Value closure;
    // The evaluator's own index, which xar and xdr clear.
    StackIndex& index = evaluator->stack_index();
};

TEST_F(StackIndexTest, AnswersAsTheWalksDo)
{
    // Top entry first; the stack is checked as a whole and then every tail of
    // it from the bottom up, the way a stack grows.
    std::vector<std::vector<char const*>> const stacks = {
        {},
        { "(f x)", "(M bind (ins . s))", "(M bind (x . 1))", "(M bind (x . 2))" },
        { "(M bind (y . 1))", "(M bind (x . 2))" },
        { "(M loc)", "(M)", "(M bind)", "(M bind nil)" },
        { "((nil) bind (x . y))", "(M bind (lock . t))", "(M bind (err . h))" },
        { "(M bind (x . 1))", "(M bind X)", "(M . X)", "(M bind . z)" },
        { "(M bind (err . h))", "X", "P", "(M bind (outs . s))" },
        { "(M bind q)", "(M bind (x . 1))" },
    };
    for (auto const& texts : stacks) {
        std::vector<Value> entries;
        for (auto const* text : texts)
            entries.push_back(entry(text));
        entries.push_back(Value()); // a nil entry
        Value stack = Value::list(entries);
        std::string context = texts.empty() ? "()" : texts[0];
        expect_agreement(stack, context);
        std::vector<Value const*> tails;
        for (Value const* cell = &stack; cell->is_pair(); cell = &cell->cdr())
            tails.push_back(cell);
        for (size_t at = tails.size(); at > 0; --at)
            expect_agreement(*tails[at - 1], context + " tail " + std::to_string(at - 1));
    }
    // A stack that is not a proper list: no answer at all.
    EXPECT_FALSE(index.ordinary(Value::pair(entry("(f)"), value::symbol("end")), smark));
    EXPECT_FALSE(index.binding(value::symbol("x"), Value::pair(entry("(f)"), value::symbol("end")), smark));
    Value cyclic = value::list({ entry("(f)"), entry("(g)") });
    cyclic.cdr().as_pair().set_cdr(cyclic);
    EXPECT_FALSE(index.ordinary(cyclic, smark));
    EXPECT_FALSE(index.binding(value::symbol("x"), cyclic, smark));
    cyclic.cdr().as_pair().set_cdr(Value());
}

TEST_F(StackIndexTest, DeepStacksCostTheirNewPairsOnly)
{
    // A binding at the bottom of a stack 200,000 entries deep, asked for at
    // every depth on the way up and back down.
    Value stack = value::list({ entry("(M bind (x . bottom))") });
    std::vector<Value> stacks;
    for (int depth = 0; depth < 200000; ++depth) {
        stack = Value::pair(entry("(f x)"), std::move(stack));
        ASSERT_EQ(show(*index.binding(value::symbol("x"), stack, smark)), "(x . bottom)");
        stacks.push_back(stack);
    }
    EXPECT_EQ(index.size(), 200001u);
    while (!stacks.empty()) {
        ASSERT_TRUE(index.binding(value::symbol("x"), stacks.back(), smark));
        stacks.pop_back();
    }
    EXPECT_EQ(index.size(), 2u);
    index.clear();
    EXPECT_EQ(index.size(), 0u);
}

TEST_F(StackIndexTest, AgreesOnRandomStacksChangedByXarAndXdr)
{
    char const* const frames[] = {
        "(f x)", "x", "(M bind (x . 1))", "(M bind (y . 2))", "(M bind (err . h))", "(M bind (ins . s))",
        "(M loc)", "(M fut g)", "(M)", "(M bind)", "(M bind X)", "((nil) bind (x . 3))", "X", "P",
    };
    std::mt19937 random(2024);
    std::vector<Value> stacks { Value() };
    for (int round = 0; round < 4000; ++round) {
        std::string context = "round " + std::to_string(round);
        int choice = static_cast<int>(random() % 10);
        if (choice < 5) {
            // Push one to three entries onto a recent stack.
            Value stack = stacks[stacks.size() - 1 - random() % std::min<size_t>(stacks.size(), 3)];
            for (unsigned count = 1 + random() % 3; count > 0; --count)
                stack = Value::pair(entry(frames[random() % std::size(frames)]), std::move(stack));
            if (random() % 50 == 0)
                stack = Value::pair(Value(), std::move(stack));
            stacks.push_back(stack);
        } else if (choice < 8) {
            if (stacks.size() > 1)
                stacks.pop_back();
        } else {
            // Store into a pair of a recent stack, as a program holding a
            // continuation might: a spine cdr, an entry, or a mark's binding.
            Value const& stack = stacks.back();
            if (!stack.is_pair())
                continue;
            Value target = stack;
            for (unsigned skip = random() % 8; skip > 0 && target.cdr().is_pair(); --skip)
                target = target.cdr();
            Value arguments[2];
            switch (random() % 3) {
            case 0: {
                // A new tail that does not run back into the target.
                Value tail = stacks[random() % stacks.size()];
                bool through_target = false;
                for (Value const* cell = &tail; cell->is_pair(); cell = &cell->cdr())
                    through_target = through_target || cell->object() == target.object();
                arguments[0] = target;
                arguments[1] = through_target ? Value() : tail;
                MUST(machine::call_primitive(value::Primitive::xdr, *evaluator, arguments));
                break;
            }
            case 1:
                arguments[0] = target;
                arguments[1] = entry(frames[random() % std::size(frames)]);
                MUST(machine::call_primitive(value::Primitive::xar, *evaluator, arguments));
                break;
            default:
                if (!target.car().is_pair() || !target.car().car().is_pair())
                    continue;
                arguments[0] = target.car().car();
                arguments[1] = random() % 2 ? smark : value::symbol("f");
                MUST(machine::call_primitive(value::Primitive::xar, *evaluator, arguments));
                break;
            }
        }
        expect_agreement(stacks.back(), context);
        if (HasFailure())
            return;
    }
}

TEST_F(StackIndexTest, ANewSmarkStartsAfresh)
{
    Value stack = value::list({ entry("(M bind (x . 1))") });
    EXPECT_EQ(shown(index.binding(value::symbol("x"), stack, smark)), "(x . 1)");
    Value other = read("(nil)");
    EXPECT_EQ(shown(index.binding(value::symbol("x"), stack, other)), "nil");
    EXPECT_FALSE(index.ordinary(stack, smark));
    EXPECT_TRUE(index.ordinary(stack, other));
}

} // namespace
} // namespace vorl
