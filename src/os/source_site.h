// Where a form was read: an optional line (counted from 1) and an optional
// source. Sites are immutable and shared: all characters of one line of a Bel
// string, for example, point at one site. A site with neither field is what a
// reader without a source attaches.
#pragma once

#include "support/cell_pool.h"
#include "support/ref_counted.h"
#include "os/source.h"

#include <cstdint>
#include <optional>

namespace vorl::os::source {

// A decoded image makes sites by the thousand: they come from a cell pool.
class SourceSite : public RefCounted<SourceSite>
    , public support::PoolAllocated<SourceSite> {
public:
    SourceSite(std::optional<uint64_t> line, RefPtr<Source> source)
        : m_line(line)
        , m_source(std::move(source))
    {
    }

    std::optional<uint64_t> line() const { return m_line; }
    RefPtr<Source> const& source() const { return m_source; }

private:
    std::optional<uint64_t> m_line;
    RefPtr<Source> m_source;
};

} // namespace vorl::os::source
