// GlobalBindings: the host global table, its bindings generation and the
// direct-mapped global-symbol cache.
//
// The cache has 512 entries indexed by bits 4 to 12 of the address of a
// symbol's name characters. An entry answers only for the very same name
// storage (it keeps that storage alive, so the address cannot be reused by
// another name) and only while its generation equals the bindings
// generation; staleness is detected by the generation alone, so the cache is
// never cleared or resized. The table is only ever used from its own thread.
//
// A call site may also keep the cell of the map a global lives in
// (GlobalSite). Cells stay where they are while the map holds their names,
// whatever values they are given, so a site's cell holds as long as the
// table's epoch is the one it was found at: the epoch changes only when the
// map is replaced or the table moved, and no two tables (nor two epochs of
// one) share an epoch, so a site of a table gone never answers for another.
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

// The cell a call site found its global in, and the table epoch it was
// found at (GlobalBindings::lookup with a site).
struct GlobalSite {
    Value const* cell { nullptr };
    uint64_t epoch { 0 };
};

class GlobalBindings {
public:
    using Map = std::unordered_map<Ref<Name>, Value, NameHash, NameEqual>;

    // One entry per value of the 9 address bits 4 to 12.
    static constexpr size_t CACHE_SIZE = 512;

    GlobalBindings();
    // A moved table keeps its cells under a new epoch; the one moved from
    // gets a new epoch too.
    GlobalBindings(GlobalBindings&& other);
    GlobalBindings& operator=(GlobalBindings&& other);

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
    // lookup through the cell [site] remembers: a cell found at the current
    // epoch answers at once, whatever has been bound since; otherwise the
    // map is searched and a name found there leaves its cell in [site].
    [[gnu::always_inline]] Value const* lookup(Name const& name, GlobalSite& site)
    {
        if (site.epoch == m_epoch)
            return site.cell;
        return lookup_site_missed(name, site);
    }

    uint64_t generation() const { return m_generation; }
    Map const& map() const { return m_map; }

    // Installs decoded bindings, keeping the generation: a new epoch, so no
    // site keeps a cell of the map replaced, and an empty cache.
    void replace_map(Map map);
    uint64_t epoch() const { return m_epoch; }

    static size_t cache_slot(Name const& name)
    {
        return (reinterpret_cast<uintptr_t>(name.characters()) >> 4) & (CACHE_SIZE - 1);
    }
    GlobalCacheEntry const& cache_entry(size_t slot) const { return m_cache[slot]; }

private:
    Value const* lookup_missed(Name const& name);
    Value const* lookup_site_missed(Name const& name, GlobalSite& site);

    // Epochs are drawn from one counter for all tables, 0 never.
    static uint64_t next_epoch();

    Map m_map;
    uint64_t m_generation { 0 };
    uint64_t m_epoch;
    std::unique_ptr<GlobalCacheEntry[]> m_cache;
};

// The seed heap every library is built on: each primitive bound to its name
// (without vorl/repl-host when [repl_host] is false), t and o bound to
// themselves, and bootstrap-primitives listing the primitives as
// (NAME . PRIMITIVE), in that order.
std::vector<std::pair<Ref<Name>, Value>> seed_bindings(bool repl_host = true);

} // namespace vorl::evaluator
