/*
 * Keeps a scope's bindings by name text in two inline slots and, once those are full, in a map.
 * insert holds one binding per name across both stores, while set_slot and map_insert write to one
 * store without looking at the other.
 */
#include "eval/scope.h"

namespace vorl::eval {

void Scope::insert(Ref<Name> name, Value value)
{
    // Slots fill from the front, so the first empty one ends the search: nothing behind it or in
    // the map can hold the name.
    for (auto& slot : m_slots) {
        if (slot.is_empty()) {
            slot.name = std::move(name);
            slot.value = std::move(value);
            return;
        }
        if (slot.name->same_text(*name)) {
            slot.value = std::move(value);
            return;
        }
    }
    auto it = m_map.find(*name);
    if (it != m_map.end())
        it->second = std::move(value);
    else
        m_map.emplace(std::move(name), std::move(value));
}

Value const* Scope::find(std::string_view name) const
{
    for (auto const& slot : m_slots) {
        if (!slot.is_empty() && slot.name->same_text(name))
            return &slot.value;
    }
    if (m_map.empty())
        return nullptr;
    auto it = m_map.find(name);
    return it == m_map.end() ? nullptr : &it->second;
}

Value const* Scope::find_in_map(Name const& name) const
{
    auto it = m_map.find(name);
    return it == m_map.end() ? nullptr : &it->second;
}

size_t Scope::size() const
{
    return !m_slots[0].is_empty() + !m_slots[1].is_empty() + m_map.size();
}

void Scope::set_slot(size_t index, Ref<Name> name, Value value)
{
    m_slots[index].name = std::move(name);
    m_slots[index].value = std::move(value);
}

void Scope::map_insert(Ref<Name> name, Value value)
{
    m_map.insert_or_assign(std::move(name), std::move(value));
}

void Scope::last_release(Scope* scope)
{
    // Values leave for the worklist before the delete, so nested releases wait for the drain.
    for (auto& slot : scope->m_slots)
        detail::defer_release(std::move(slot.value));
    for (auto& [name, value] : scope->m_map)
        detail::defer_release(std::move(value));
    delete scope;
    detail::drain_releases();
}

} // namespace vorl::eval
