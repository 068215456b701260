// Pair: the mutable cons cell, with the per-pair metadata that the caches and
// the library protection rely on: a cached static-macro expansion, a set-once
// source site, the library-cell flag, the expansion-valid flag and the watch
// flags of the indexes that read the pair.
//
// Pairs are the most allocated objects by far, so they come from per-thread
// fixed-size cells: freed cells first, then the untouched rest of the newest
// chunk; the image decoder takes one block of cells for all its pairs (plain
// operator new under AddressSanitizer, so use-after-free stays visible). The
// flags and the visit mark sit in the padding after the reference count,
// which keeps a pair at 56 bytes.
#pragma once

#include "value/value.h"
#include "support/ref_counted.h"
#include "os/source_site.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace vorl::value {

struct HostExpansion;

class Pair : public RefCounted<Pair> {
public:
    Pair(Value car, Value cdr)
        : m_car(std::move(car))
        , m_cdr(std::move(cdr))
    {
    }
    ~Pair();

    Pair(Pair const&) = delete;
    Pair& operator=(Pair const&) = delete;

    Value const& car() const { return m_car; }
    Value const& cdr() const { return m_cdr; }
    // Replacing releases the old value.
    void set_car(Value value) { m_car = std::move(value); }
    void set_cdr(Value value) { m_cdr = std::move(value); }

    // The cached static-macro expansion of this call site, if any.
    HostExpansion* expansion() const { return m_expansion; }
    // Replaces the cached expansion, dropping the old one.
    void set_expansion(std::unique_ptr<HostExpansion> expansion);

    os::source::SourceSite const* site() const { return m_site.ptr(); }
    RefPtr<os::source::SourceSite> const& shared_site() const { return m_site; }
    bool has_site() const { return !m_site.is_null(); }
    // Sets the site unless one is set already (a site is never replaced);
    // true when it was set.
    bool set_site(Ref<os::source::SourceSite> site);

    // A store into a library cell counts as a change of library data. An
    // interim one is flagged by the image builder for as long as it keeps
    // native entries attached while the library loads; images keep only the
    // lasting flag. The flags only ever go from clear to set.
    bool is_library_cell() const { return m_library_cell != 0; }
    bool is_lasting_library_cell() const { return (m_library_cell & LASTING_LIBRARY_CELL) != 0; }
    void mark_library_cell() { m_library_cell |= LASTING_LIBRARY_CELL; }
    void mark_interim_library_cell() { m_library_cell |= INTERIM_LIBRARY_CELL; }

    bool expansion_valid() const { return m_expansion_valid != 0; }
    void set_expansion_valid(bool valid) { m_expansion_valid = valid ? 1 : 0; }

    // Whether an index read this pair's car or cdr (the Bel stack index, the
    // evaluator's public cells): a store there must drop them. Never cleared.
    bool watched(bool car) const { return (m_watched & (car ? WATCHED_CAR : WATCHED_CDR)) != 0; }
    void watch(bool car, bool cdr) { m_watched |= (car ? WATCHED_CAR : 0) | (cdr ? WATCHED_CDR : 0); }
    // Whether the pair is (as far as the flag knows) on the stack index's
    // chain; a hint the index checks against the chain itself.
    bool indexed() const { return (m_watched & INDEXED) != 0; }
    void set_indexed(bool indexed) { m_watched = indexed ? (m_watched | INDEXED) : (m_watched & ~INDEXED); }
    // The mark of a walk in progress (VisitMarks); clear between walks.
    bool visit_marked() const { return m_visit_mark != 0; }
    void set_visit_mark(bool marked) { m_visit_mark = marked ? 1 : 0; }

    // For the startup-image decoder: stores car and cdr over the atoms that
    // held their node indices, which need no release.
    void link_placeholders(Value const& car, Value const& cdr)
    {
        assert(!m_car.has_object() && !m_cdr.has_object());
        new (&m_car) Value(car);
        new (&m_cdr) Value(cdr);
    }
    // For the startup-image decoder: a site on a pair that has none yet.
    void set_first_site(os::source::SourceSite& site)
    {
        assert(!m_site);
        ::new (static_cast<void*>(&m_site)) RefPtr<os::source::SourceSite>(&site);
    }

    static void last_release(Pair* pair);

    static void* operator new(size_t size);
    static void operator delete(void* cell);

    // [count] contiguous cells for pairs made in place (placement new), each
    // freed like any other pair once made; null where pairs are allocated one
    // by one (under AddressSanitizer) or when many freed cells wait for reuse.
    // Cells from [first_unused] to the end of the block, never made into
    // pairs, go back with return_cells.
    static Pair* reserve_cells(size_t count);
    static void return_cells(Pair* first_unused, size_t count);

private:
    static constexpr uint8_t WATCHED_CAR = 1;
    static constexpr uint8_t WATCHED_CDR = 2;
    static constexpr uint8_t INDEXED = 4;
    static constexpr uint8_t LASTING_LIBRARY_CELL = 1;
    static constexpr uint8_t INTERIM_LIBRARY_CELL = 2;

    uint8_t m_library_cell { 0 };
    uint8_t m_expansion_valid { 0 };
    uint8_t m_watched { 0 };
    uint8_t m_visit_mark { 0 };
    Value m_car;
    Value m_cdr;
    HostExpansion* m_expansion { nullptr }; // owned; deleted with the pair
    RefPtr<os::source::SourceSite> m_site;
};

inline Pair& Value::as_pair() const
{
    assert(is_pair());
    return static_cast<Pair&>(*object_pointer());
}

inline Value const& Value::car() const { return as_pair().car(); }
inline Value const& Value::cdr() const { return as_pair().cdr(); }

inline Value Value::pair(Value car, Value cdr)
{
    return Value(Tag::Pair, new Pair(std::move(car), std::move(cdr)));
}

inline Value Value::adopt_pair(Pair& pair)
{
    return Value(Tag::Pair, &pair);
}

} // namespace vorl::value
