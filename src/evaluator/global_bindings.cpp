/*
 * Keeps the global table and two shortcuts around its hash map, each with its own way of going
 * stale. insert raises the generation, which outdates the cached copies of values; a new epoch
 * outdates the cell pointers held at call sites, which rebinding leaves usable. The inline lookups
 * come here only when their shortcut fails, and refill it if the map holds the name. seed_bindings
 * builds a first set of bindings apart from any table.
 */
#include "evaluator/global_bindings.h"

#include "value/bel_data.h"
#include "value/pair.h"
#include "value/primitive.h"

#include <atomic>

namespace vorl::evaluator {

uint64_t GlobalBindings::next_epoch()
{
    // The first call returns 1, so the 0 in a fresh GlobalSite matches no table. Relaxed order is
    // enough, since only the uniqueness of each number matters.
    static std::atomic<uint64_t> epochs { 0 };
    return epochs.fetch_add(1, std::memory_order_relaxed) + 1;
}

GlobalBindings::GlobalBindings()
    : m_epoch(next_epoch())
    , m_cache(std::make_unique<GlobalCacheEntry[]>(CACHE_SIZE))
{
}

GlobalBindings::GlobalBindings(GlobalBindings&& other)
    : m_map(std::move(other.m_map))
    , m_generation(other.m_generation)
    , m_epoch(next_epoch())
    , m_cache(std::move(other.m_cache))
{
    other.m_epoch = next_epoch();
}

GlobalBindings& GlobalBindings::operator=(GlobalBindings&& other)
{
    if (this != &other) {
        m_map = std::move(other.m_map);
        m_generation = other.m_generation;
        m_cache = std::move(other.m_cache);
        m_epoch = next_epoch();
        other.m_epoch = next_epoch();
    }
    return *this;
}

void GlobalBindings::replace_map(Map map)
{
    m_map = std::move(map);
    m_epoch = next_epoch();
    // The generation is kept, so it cannot tell entries copied from the old map from current ones;
    // they have to be emptied here.
    for (size_t slot = 0; slot < CACHE_SIZE; ++slot)
        m_cache[slot] = {};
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

Value const* GlobalBindings::lookup_site_missed(Name const& name, GlobalSite& site)
{
    auto it = m_map.find(name);
    if (it == m_map.end())
        return nullptr;
    // Map nodes do not move on a rehash and insert assigns in place, so this address keeps showing
    // the newest value. A name that is absent leaves the site as it was and is searched for again
    // next time.
    site.cell = &it->second;
    site.epoch = m_epoch;
    return &it->second;
}

std::vector<std::pair<Ref<Name>, Value>> seed_bindings(bool repl_host)
{
    std::vector<std::pair<Ref<Name>, Value>> bindings;
    std::vector<Value> table;
    for (size_t id = 0; id < value::PRIMITIVE_COUNT; ++id) {
        auto primitive = *value::primitive_from_id(static_cast<uint8_t>(id));
        if (!repl_host && primitive == value::Primitive::vorl_repl_host)
            continue;
        auto name = Name::make(value::primitive_name(primitive));
        bindings.emplace_back(name, Value::primitive(primitive));
        table.push_back(Value::pair(Value::symbol(name), Value::primitive(primitive)));
    }
    bindings.emplace_back(Name::make("t"), value::symbol("t"));
    bindings.emplace_back(Name::make("o"), value::symbol("o"));
    bindings.emplace_back(Name::make("bootstrap-primitives"), Value::list(std::move(table)));
    return bindings;
}

} // namespace vorl::evaluator
