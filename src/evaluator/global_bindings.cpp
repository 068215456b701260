#include "evaluator/global_bindings.h"

namespace vorl::evaluator {

GlobalBindings::GlobalBindings()
    : m_cache(std::make_unique<GlobalCacheEntry[]>(CACHE_SIZE))
{
}

void GlobalBindings::insert(Ref<Name> name, Value value)
{
    auto it = m_map.find(*name);
    if (it != m_map.end())
        it->second = std::move(value);
    else
        m_map.emplace(std::move(name), std::move(value));
    ++m_generation;
}

Value const* GlobalBindings::find(std::string_view name) const
{
    auto it = m_map.find(name);
    return it == m_map.end() ? nullptr : &it->second;
}

Value const* GlobalBindings::find(Name const& name) const
{
    auto it = m_map.find(name);
    return it == m_map.end() ? nullptr : &it->second;
}

Value const* GlobalBindings::lookup_missed(Name const& name)
{
    auto& entry = m_cache[cache_slot(name)];
    auto it = m_map.find(name);
    if (it == m_map.end())
        return nullptr; // the slot keeps what it held
    entry.value = it->second;
    entry.name = RefPtr<Name>(const_cast<Name*>(&name));
    entry.generation = m_generation;
    return &entry.value;
}

} // namespace vorl::evaluator
