// GlobalBindings: the host global table, its bindings generation and the
// direct-mapped global-symbol cache.
//
// The cache has 512 entries indexed by bits 4 to 12 of the address of a
// symbol's name characters. An entry answers only for the very same name
// storage (it keeps that storage alive, so the address cannot be reused by
// another name) and only while its generation equals the bindings
// generation; staleness is detected by the generation alone, so the cache is
// never cleared or resized. The table is only ever used from its own thread.
#pragma once

#include "evaluator/forward.h"
#include "value/name.h"
#include "value/value.h"
#include "support/ref_counted.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorl::evaluator {

struct GlobalCacheEntry {
    Value value;
    // Null while the entry is empty.
    RefPtr<Name> name;
    uint64_t generation { 0 };
};

class GlobalBindings {
public:
    using Map = std::unordered_map<Ref<Name>, Value, NameHash, NameEqual>;

    // One entry per value of the 9 address bits 4 to 12.
    static constexpr size_t CACHE_SIZE = 512;

    GlobalBindings();
    GlobalBindings(GlobalBindings&&) = default;
    GlobalBindings& operator=(GlobalBindings&&) = default;

    // Binds or rebinds [name], then raises the bindings generation.
    void insert(Ref<Name> name, Value value);

    // The value bound to [name] in the map; no cache involved.
    Value const* find(std::string_view name) const;
    Value const* find(Name const& name) const;

    // The value bound to [name] through the cache: a hit needs the same name
    // storage and the current generation; a miss that finds the name in the
    // map takes over the slot. The pointer stays valid until the next lookup
    // or insert.
    Value const* lookup(Name const& name)
    {
        auto& entry = m_cache[cache_slot(name)];
        if (entry.name.ptr() == &name && entry.generation == m_generation)
            return &entry.value;
        return lookup_missed(name);
    }

    uint64_t generation() const { return m_generation; }
    Map const& map() const { return m_map; }

    // Installs decoded bindings without raising the generation.
    void replace_map(Map map) { m_map = std::move(map); }

    static size_t cache_slot(Name const& name)
    {
        return (reinterpret_cast<uintptr_t>(name.characters()) >> 4) & (CACHE_SIZE - 1);
    }
    GlobalCacheEntry const& cache_entry(size_t slot) const { return m_cache[slot]; }

private:
    Value const* lookup_missed(Name const& name);

    Map m_map;
    uint64_t m_generation { 0 };
    std::unique_ptr<GlobalCacheEntry[]> m_cache;
};

// The seed heap every library is built on: each primitive bound to its name
// (without vorl/repl-host when [repl_host] is false), t and o bound to
// themselves, and bootstrap-primitives listing the primitives as
// (NAME . PRIMITIVE), in that order.
std::vector<std::pair<Ref<Name>, Value>> seed_bindings(bool repl_host = true);

} // namespace vorl::evaluator
