// The Bel stack index: what the host asks of the Bel-level evaluator's
// expression stack, answered without walking the whole stack each time.
//
// The stack is a Bel list whose top changes by a few entries per step while
// the rest stays the same pairs, so the index keeps the stack it last looked
// at as a chain of its pairs, bottom first, each with what is known about the
// entries from the bottom up to it. A question about a stack walks down only
// to the first pair flagged as on the chain, drops the chain above that pair
// and adds the pairs walked: deep recursion costs each pair a visit or two,
// not one per step.
//
// The chain holds its pairs, so none of them is freed while indexed. Every
// pair whose car or cdr an answer depends on is flagged as watched, and xar
// and xdr on a watched side clear the index; so does a change of the global
// smark, as the index compares with the smark it was built with.
//
// The answers are those of the walks they replace: ordinary() answers as
// library::ordinary_stack, binding() as the Bel function binding, or nothing
// where that function would fail on an entry before it finds the binding.
#pragma once

#include "value/value.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vorl::evaluator {

class StackIndex {
public:
    StackIndex() = default;
    StackIndex(StackIndex const&) = delete;
    StackIndex& operator=(StackIndex const&) = delete;
    ~StackIndex() { clear(); }

    // Whether [stack] holds only entries that a guarded library call may
    // bypass, [smark] heading the marks.
    bool ordinary(Value const& stack, Value const& smark);

    // The binding cell of the innermost dynamic binding of [variable] in
    // [stack]: the cell, nil when there is none, or nothing when the Bel walk
    // would first meet an entry it fails on, or the stack is not a proper list.
    std::optional<Value> binding(Value const& variable, Value const& stack, Value const& smark);

    // Forgets everything and lets go of the pairs.
    void clear();

    // The number of stack pairs held.
    size_t size() const { return m_chain.size(); }

private:
    // How the Bel function binding sees one entry.
    enum class Mark : uint8_t {
        None,
        Binding, // a dynamic binding mark with a binding cell
        Odd,     // data the Bel walk fails on
    };

    struct Entry {
        Value pair;        // the stack's pair at this depth
        int64_t marked;    // the nearest entry at or below this one whose mark is not None; -1
        bool ordinary;     // every entry from the bottom up to this one is ordinary
        Mark mark;
    };

    // Brings the chain to [stack]; false for a stack that is not a proper
    // list.
    bool follow(Value const& stack, Value const& smark);
    // Drops the top entry of the chain.
    void pop();
    void push(Value const& pair, Value const& smark);

    std::vector<Entry> m_chain;
    Value m_smark;
    std::vector<Value const*> m_fresh; // scratch: the pairs above the chain, top first
};

} // namespace vorl::evaluator
