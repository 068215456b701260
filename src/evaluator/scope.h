// Scope: the flat lexical environment of one closure body. There is no parent
// link: a call copies the closure's captured scope and inserts the parameters
// into the copy, so a scope that a closure, a frame or the machine holds is
// never changed again; only a scope nobody else holds may be cleared and
// reused by its holder.
//
// The first two bindings live inline, so a closure of at most two parameters
// never builds a hash map and lookup compares at most two names before it
// looks at one.
#pragma once

#include "evaluator/forward.h"
#include "value/name.h"
#include "value/value.h"
#include "support/ref_counted.h"

#include <string_view>
#include <unordered_map>

namespace vorl::evaluator {

class Scope : public RefCounted<Scope> {
public:
    using Map = std::unordered_map<Ref<Name>, Value, NameHash, NameEqual>;

    // One inline binding; empty while name is null.
    struct Slot {
        RefPtr<Name> name;
        Value value;

        bool is_empty() const { return name.is_null(); }
    };

    Scope() = default;
    // Copies both slots and the map; the values inside are shared.
    Scope(Scope const&) = default;

    // Binds [name] in slot 0, else slot 1, else the map; a binding of the
    // same name (same text) in the first place it is found is replaced.
    void insert(Ref<Name> name, Value value);

    // The value bound to [name]: slot 0, slot 1, then the map.
    Value const* find(Name const& name) const
    {
        if (!m_slots[0].is_empty() && m_slots[0].name->same_text(name))
            return &m_slots[0].value;
        if (!m_slots[1].is_empty() && m_slots[1].name->same_text(name))
            return &m_slots[1].value;
        if (m_map.empty())
            return nullptr;
        return find_in_map(name);
    }
    Value const* find(std::string_view name) const;

    bool is_empty() const { return m_slots[0].is_empty() && m_slots[1].is_empty() && m_map.empty(); }
    size_t size() const;

    Slot const& slot(size_t index) const { return m_slots[index]; }
    Map const& map() const { return m_map; }

    // Drops every binding.
    void clear();

    // For the image decoder, which keeps slots and map as stored.
    void set_slot(size_t index, Ref<Name> name, Value value);
    void map_insert(Ref<Name> name, Value value);

    static void last_release(Scope* scope);

    // Every closure call makes a scope, so freed ones are kept for reuse.
    static void* operator new(size_t size);
    static void operator delete(void* scope);

private:
    Value const* find_in_map(Name const& name) const;

    Slot m_slots[2];
    Map m_map;
};

} // namespace vorl::evaluator
