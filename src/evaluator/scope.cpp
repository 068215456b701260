#include "evaluator/scope.h"

#include <new>

// Under AddressSanitizer scopes use plain allocation, so that a use after
// free stays visible.
#if defined(__SANITIZE_ADDRESS__)
#    define VORL_PLAIN_SCOPE_ALLOCATION 1
#elif defined(__has_feature)
#    if __has_feature(address_sanitizer)
#        define VORL_PLAIN_SCOPE_ALLOCATION 1
#    endif
#endif

namespace vorl::evaluator {

void Scope::insert(Ref<Name> name, Value value)
{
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

void Scope::clear()
{
    for (auto& slot : m_slots) {
        slot.name = nullptr;
        slot.value = Value();
    }
    if (!m_map.empty())
        m_map.clear();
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
    for (auto& slot : scope->m_slots)
        value::detail::defer_release(std::move(slot.value));
    for (auto& [name, value] : scope->m_map)
        value::detail::defer_release(std::move(value));
    delete scope;
    value::detail::drain_releases();
}

#ifdef VORL_PLAIN_SCOPE_ALLOCATION

void* Scope::operator new(size_t size) { return ::operator new(size); }
void Scope::operator delete(void* scope) { ::operator delete(scope); }

#else

namespace {

// Freed scopes linked through their first word; the memory is never given
// back (a scope held by a static object may be freed after thread-local
// storage is gone, so the list itself must stay trivially destructible).
struct FreeScope {
    FreeScope* next;
};

thread_local FreeScope* free_scopes = nullptr;

} // namespace

void* Scope::operator new(size_t size)
{
    if (auto* scope = free_scopes) {
        free_scopes = scope->next;
        return scope;
    }
    return ::operator new(size);
}

void Scope::operator delete(void* scope)
{
    auto* freed = static_cast<FreeScope*>(scope);
    freed->next = free_scopes;
    free_scopes = freed;
}

#endif

} // namespace vorl::evaluator
