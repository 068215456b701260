// Scope: the flat lexical environment of one closure body. There is no parent
// link: a call copies the closure's captured scope and inserts the parameters
// into the copy, so a scope that a closure, a frame or the machine holds is
// never changed again; only a scope nobody else holds may be cleared and
// reused by its holder.
//
// The bindings sit in one array, inline for up to INLINE_SLOTS of them, so
// copying a scope or binding a call's parameters allocates nothing but the
// scope itself. The first two places are the two "slots" the startup image
// stores apart; the rest is what it stores as the map. A 64-bit mask of the
// names' hash bits (two per name) answers nearly every lookup of a name that
// is not bound (every global looked up from a body) without comparing a name,
// and names are compared by storage before text.
#pragma once

#include "evaluator/forward.h"
#include "value/name.h"
#include "value/value.h"
#include "support/cell_pool.h"
#include "support/ref_counted.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace vorl::evaluator {

// Every closure call makes a scope: scopes come from a cell pool.
class Scope : public RefCounted<Scope>
    , public support::PoolAllocated<Scope> {
public:
    // One binding; empty while name is null (only the first two places, as
    // the image decoder may leave them).
    struct Slot {
        RefPtr<Name> name;
        Value value;

        bool is_empty() const { return name.is_null(); }
    };

    static constexpr size_t INLINE_SLOTS = 8;

    Scope() = default;
    // Copies the bindings; the values inside are shared.
    Scope(Scope const& other);
    Scope& operator=(Scope const&) = delete;

    // Binds [name] in slot 0, else slot 1, else after them; a binding of the
    // same name (same text) in the first place it is found is replaced.
    void insert(Ref<Name> name, Value value)
    {
        // A name the mask rules out goes after the last binding, which is
        // the first free place unless the decoder left a slot empty.
        uint64_t bits = name_bits(*name);
        m_layout = 0;
        if ((m_names & bits) != bits && !m_holes && m_count < m_capacity) {
            m_names |= bits;
            Slot& slot = slots()[m_count++];
            slot.name = RefPtr<Name>(std::move(name));
            slot.value = std::move(value);
            sync_hints();
            return;
        }
        insert_slow(std::move(name), std::move(value));
    }

    // The value bound to [name].
    Value const* find(Name const& name) const
    {
        uint64_t bits = name_bits(name);
        if ((m_names & bits) != bits)
            return nullptr;
        Slot const* slots = this->slots();
        for (uint32_t index = 0; index < m_count; ++index) {
            if (slots[index].name.ptr() == &name)
                return &slots[index].value;
        }
        return find_by_text(name);
    }
    Value const* find(std::string_view name) const;

    // find with [bits] = name_bits(name) and the index [hint] where the name
    // was last found: a slot there holding the very same name storage
    // answers at once (names are bound once each, unless the image decoder
    // left a name twice, which turns the shortcut off); otherwise the full
    // lookup, which leaves the index of what it found in [hint].
    [[gnu::always_inline]] Value const* find_hinted(Name const& name, uint64_t bits, uint32_t& hint) const
    {
        if ((m_names & bits) != bits)
            return nullptr;
        Slot const* slots = this->slots();
        if (hint < m_hint_count && slots[hint].name.ptr() == &name)
            return &slots[hint].value;
        return find_and_hint(name, hint);
    }

    // Two bits of the lookup mask per name, from two parts of its hash.
    static uint64_t name_bits(Name const& name)
    {
        uint64_t hash = name.hash();
        return (uint64_t(1) << (hash & 63)) | (uint64_t(1) << ((hash >> 6) & 63));
    }

    bool is_empty() const { return m_names == 0; }
    size_t size() const;

    // The first two places, empty when unused.
    Slot const& slot(size_t index) const;
    // The bindings after the first two places.
    std::span<Slot const> map() const
    {
        if (m_count <= 2)
            return {};
        return { slots() + 2, m_count - 2 };
    }

    // Binds the names of the proper parameter list [params] to [values]
    // (swapped with the old values) in place when this scope binds exactly those names, in
    // that order and by the same storage (a closure calling itself with the
    // scope it ran in): the same bindings clear() and insert() would make.
    // False, with nothing changed, otherwise.
    bool rebind(Value const& params, std::span<Value> values)
    {
        if (m_holes || m_duplicates || m_count != values.size())
            return false;
        Slot* slots = this->slots();
        Value const* rest = &params;
        for (uint32_t index = 0; index < m_count; ++index) {
            if (!rest->is_pair())
                return false;
            Value const& parameter = rest->car();
            if (!parameter.is_symbol() || slots[index].name.ptr() != &parameter.as_name())
                return false;
            rest = &rest->cdr();
        }
        if (!rest->is_nil())
            return false;
        // The old values go to [values], released with them.
        for (uint32_t index = 0; index < m_count; ++index)
            slots[index].value.swap(values[index]);
        return true;
    }

    // What binding a closure's parameters in place checks first: the scope
    // holds exactly the bindings of the parameter list of the closure with
    // [serial] (Closure::serial), one per slot in order, made while the
    // evaluator generation was [generation]. The generation stands for the
    // list: only xar and xdr change a pair, and both raise it. Any other
    // change to the scope drops the layout.
    void set_layout(uint64_t serial, uint64_t generation)
    {
        m_layout = serial;
        m_layout_generation = generation;
    }
    // rebind for a scope whose layout is that of [serial] at [generation]:
    // the values swapped in at once. False, with nothing changed, when the
    // layout is another.
    [[gnu::always_inline]] bool rebind_layout(uint64_t serial, uint64_t generation, std::span<Value> values)
    {
        if (m_layout != serial || m_layout_generation != generation || m_count != values.size())
            return false;
        Slot* slots = this->slots();
        for (uint32_t index = 0; index < m_count; ++index)
            slots[index].value.swap(values[index]);
        return true;
    }
    // The places in use, empty ones included.
    uint32_t count() const { return m_count; }

    // Drops every binding.
    void clear()
    {
        m_layout = 0;
        Slot* slots = this->slots();
        for (uint32_t index = 0; index < m_count; ++index) {
            slots[index].name = nullptr;
            slots[index].value = Value();
        }
        m_count = 0;
        m_hint_count = 0;
        m_names = 0;
        m_holes = false;
        m_duplicates = false;
    }

    // For the image decoder, which keeps slots and map as stored.
    void set_slot(size_t index, Ref<Name> name, Value value);
    void map_insert(Ref<Name> name, Value value);

    static void last_release(Scope* scope);

private:
    Slot* slots() { return m_slots; }
    Slot const* slots() const { return m_slots; }
    Value const* find_by_text(Name const& name) const;
    Value const* find_and_hint(Name const& name, uint32_t& hint) const;
    // Room for one more binding at m_count.
    void reserve_one();
    void append(Ref<Name> name, Value value);
    void insert_slow(Ref<Name> name, Value value);
    void note_holes();
    // m_hint_count after a change of m_count or m_duplicates.
    void sync_hints() { m_hint_count = m_duplicates ? 0 : m_count; }

    uint64_t m_names { 0 };
    // See set_layout; 0 while there is none.
    uint64_t m_layout { 0 };
    uint64_t m_layout_generation { 0 };
    uint32_t m_count { 0 };
    // The places find_hinted may answer from: m_count, or none when a name
    // is bound twice.
    uint32_t m_hint_count { 0 };
    uint32_t m_capacity { INLINE_SLOTS };
    // Whether a place below m_count is empty (left so by the decoder).
    bool m_holes { false };
    // Whether a name is bound twice (left so by the decoder).
    bool m_duplicates { false };
    std::unique_ptr<Slot[]> m_heap;
    // m_heap when there is one, else m_inline.
    Slot* m_slots { m_inline };
    Slot m_inline[INLINE_SLOTS];
};

} // namespace vorl::evaluator
