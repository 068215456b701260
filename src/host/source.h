// Source identity: a built-in document by its table name, or a file by its
// canonical path. Sources are shared by the evaluator (its current source),
// readers and the source sites that pairs carry.
#pragma once

#include "common/ref_counted.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vorl::source {

class Source : public RefCounted<Source> {
public:
    enum class Kind : uint8_t {
        Bundled,
        File,
    };

    Source(Kind kind, std::string text)
        : m_kind(kind)
        , m_text(std::move(text))
    {
    }

    Kind kind() const { return m_kind; }
    bool is_bundled() const { return m_kind == Kind::Bundled; }
    // The built-in name or the file path.
    std::string const& text() const { return m_text; }

private:
    Kind m_kind;
    std::string m_text;
};

} // namespace vorl::source
