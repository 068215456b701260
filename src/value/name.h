// Name storage of symbols: an immutable, shared UTF-8 text with its hash.
//
// A symbol value points at a Name. Symbols compare by text, but the address of
// a Name's characters is also a cache key (the global-symbol cache), so who
// shares storage matters: a reader interns the names it makes, the image
// decoder shares one Name per symbol node, and value::symbol always makes a new
// one. The characters live right behind the object in one allocation; the
// hash is computed once, with a per-thread random seed, so hash maps keyed by
// names never rehash the text.
#pragma once

#include "support/ref_counted.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vorl::value {

// The per-thread seeded hash of a text; the one hash of every name-keyed map.
uint64_t hash_text(std::string_view text);

class Name : public RefCounted<Name> {
public:
    // A new storage holding [text].
    static Ref<Name> make(std::string_view text);

    std::string_view text() const { return { characters(), m_length }; }
    char const* characters() const { return reinterpret_cast<char const*>(this + 1); }
    size_t length() const { return m_length; }
    uint64_t hash() const { return m_hash; }

    // Same storage, or same length and bytes.
    bool same_text(Name const& other) const
    {
        return this == &other
            || (m_length == other.m_length && m_hash == other.m_hash
                && std::memcmp(characters(), other.characters(), m_length) == 0);
    }
    bool same_text(std::string_view other) const
    {
        return m_length == other.size() && std::memcmp(characters(), other.data(), m_length) == 0;
    }

    static void last_release(Name* name);

private:
    Name(uint32_t length, uint64_t hash)
        : m_length(length)
        , m_hash(hash)
    {
    }

    uint32_t m_length;
    uint64_t m_hash;
};

// Transparent hashing and equality for maps keyed by Ref<Name>, so lookups can
// use a Name or a plain text without making a Name.
struct NameHash {
    using is_transparent = void;
    size_t operator()(Ref<Name> const& name) const { return name->hash(); }
    size_t operator()(Name const& name) const { return name.hash(); }
    size_t operator()(std::string_view text) const { return hash_text(text); }
};

struct NameEqual {
    using is_transparent = void;
    static std::string_view text(Ref<Name> const& name) { return name->text(); }
    static std::string_view text(Name const& name) { return name.text(); }
    static std::string_view text(std::string_view text) { return text; }
    template<typename A, typename B>
    bool operator()(A const& a, B const& b) const { return text(a) == text(b); }
};

} // namespace vorl::value

namespace vorl {
using value::Name;
using value::NameEqual;
using value::NameHash;
} // namespace vorl
