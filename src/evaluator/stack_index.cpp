/*
 * Keeps a flagged chain of the stack's pairs, bottom first, and answers both questions from its
 * top entry. Each question first goes through follow, which pops the entries that left the stack
 * and pushes the new ones. An entry is classified once, when pushed, and folds in what is known of
 * the entry below it, so pushes must run from the bottom up. The indexed flag on a pair is what
 * stops the next walk, so it has to be set and cleared together with chain membership.
 */
#include "evaluator/stack_index.h"

#include "value/bel_data.h"
#include "value/pair.h"
#include "value/stack_marks.h"

namespace vorl::evaluator {

namespace {

namespace stack_mark = value::stack_mark;

} // namespace

void StackIndex::clear()
{
    // Flags go first, while the chain still holds the pairs; a flag left behind would stop a later
    // walk at a pair that is not on the chain.
    for (auto& entry : m_chain)
        entry.pair.as_pair().set_indexed(false);
    m_chain.clear();
    m_smark = Value();
}

void StackIndex::pop()
{
    m_chain.back().pair.as_pair().set_indexed(false);
    m_chain.pop_back();
}

// Classifies one entry in two independent ways: ordinary for the library question, mark for the
// binding walk. A closure as expression, for example, is ordinary and Odd at once. A side of a
// pair is watched before it is read, and the cdr only once the result depends on it, so unrelated
// changes need not clear the index.
void StackIndex::push(Value const& stack_pair, Value const& smark)
{
    Entry entry { stack_pair, -1, true, Mark::None };
    Pair& spine = stack_pair.as_pair();
    spine.watch(true, true);
    spine.set_indexed(true);

    // What library::ordinary_stack and the Bel function binding read of the
    // entry, each with its own view of odd data.
    Value const& frame = spine.car();
    bool ordinary = false;
    if (!frame.is_nil() && !frame.is_pair()) {
        entry.mark = Mark::Odd;
    } else if (frame.is_pair()) {
        frame.as_pair().watch(true, false);
        Value const& expression = frame.car();
        if (expression.is_pair()) {
            Pair& head = expression.as_pair();
            head.watch(true, false);
            if (!stack_mark::is_mark(expression, smark)) {
                ordinary = true;
            } else {
                head.watch(true, true);
                Value const& rest = head.cdr();
                if (value::has_pair_type(rest) && !rest.is_pair())
                    entry.mark = Mark::Odd;
                if (rest.is_pair()) {
                    rest.as_pair().watch(true, false);
                    if (!stack_mark::names(rest.car(), stack_mark::Kind::bind)) {
                        ordinary = true;
                    } else {
                        rest.as_pair().watch(true, true);
                        Value const& more = rest.cdr();
                        if (!more.is_nil() && !more.is_pair()) {
                            entry.mark = Mark::Odd;
                        } else if (more.is_pair()) {
                            more.as_pair().watch(true, false);
                            Value const& cell = more.car();
                            if (!cell.is_nil() && !cell.is_pair()) {
                                entry.mark = Mark::Odd;
                            } else if (cell.is_pair()) {
                                cell.as_pair().watch(true, false);
                                entry.mark = Mark::Binding;
                                // A binding is a mark in either case; whether it also counts as
                                // ordinary depends on the variable it binds.
                                ordinary = stack_mark::ordinary_binding(cell.car());
                            }
                        }
                    }
                }
            }
        } else {
            ordinary = true;
            if (value::has_pair_type(expression))
                entry.mark = Mark::Odd; // a closure or primitive as expression
        }
    }

    if (!m_chain.empty()) {
        Entry const& below = m_chain.back();
        entry.ordinary = below.ordinary;
        entry.marked = below.marked;
    }
    // One entry that is not ordinary makes all entries above it so too.
    entry.ordinary = entry.ordinary && ordinary;
    if (entry.mark != Mark::None)
        entry.marked = static_cast<int64_t>(m_chain.size());
    m_chain.push_back(std::move(entry));
}

// For a chain built from (a b c) and a new stack (x b c), the walk collects x and stops at b, a is
// popped and x pushed. The collected pointers refer into the caller's stack, which must stay alive
// meanwhile.
bool StackIndex::follow(Value const& stack, Value const& smark)
{
    if (!value::identical(m_smark, smark)) {
        clear();
        m_smark = smark;
    }

    // Down to the first pair on the chain, or the end. A cyclic run of new
    // pairs is refused: a second cursor moves at half speed and meets the
    // first only on a cycle.
    m_fresh.clear();
    Value const* cell = &stack;
    Value const* slow = &stack;
    for (size_t steps = 1; cell->is_pair() && !cell->as_pair().indexed(); ++steps) {
        m_fresh.push_back(cell);
        cell = &cell->cdr();
        if (steps % 2 == 0) {
            slow = &slow->cdr();
            // A pair whose cdr is itself is caught at step 2, when both cursors stand on it.
            if (cell->is_pair() && cell->object() == slow->object())
                return false;
        }
    }
    if (cell->is_pair()) {
        // The chain above that pair is no longer on the stack.
        while (!m_chain.empty() && m_chain.back().pair.object() != cell->object())
            pop();
        if (m_chain.empty()) {
            // Flagged by another evaluator's index: start afresh below it.
            cell->as_pair().set_indexed(false);
            return follow(stack, smark);
        }
    } else {
        // An improper end is refused before anything is popped, so the chain stays usable for the
        // next question.
        if (!cell->is_nil())
            return false;
        // The walk met no flagged pair down to nil, so nothing on the chain belongs to this stack.
        while (!m_chain.empty())
            pop();
    }
    for (size_t index = m_fresh.size(); index > 0; --index)
        push(*m_fresh[index - 1], smark);
    m_fresh.clear();
    return true;
}

bool StackIndex::ordinary(Value const& stack, Value const& smark)
{
    // A cyclic or improper stack counts as not ordinary; an empty one is ordinary.
    if (!follow(stack, smark))
        return false;
    return m_chain.empty() || m_chain.back().ordinary;
}

std::optional<Value> StackIndex::binding(Value const& variable, Value const& stack, Value const& smark)
{
    if (!follow(stack, smark))
        return std::nullopt;
    // Jumps from mark to mark, innermost first. With marks at 5 and 2 in a chain of 8, the top
    // gives 5, entry 4 gives 2 and entry 1 gives -1. Odd data below a matching binding is not
    // reached and does not spoil the answer.
    int64_t index = m_chain.empty() ? -1 : m_chain.back().marked;
    while (index >= 0) {
        Entry const& entry = m_chain[static_cast<size_t>(index)];
        if (entry.mark == Mark::Odd)
            return std::nullopt;
        Value const& cell = stack_mark::binding_cell(entry.pair.car().car());
        if (value::identical(cell.car(), variable))
            return cell;
        index = index == 0 ? -1 : m_chain[static_cast<size_t>(index - 1)].marked;
    }
    // Nil says the variable has no dynamic binding, unlike nullopt, which gives no answer at all.
    return Value();
}

} // namespace vorl::evaluator
