// Value: the one datum of the interpreter, 16 bytes: a tag and a payload.
//
// Atoms (nil, characters, streams, primitives) are stored inline and never
// allocate. Symbols, host closures and pairs point at a shared, intrusively
// counted object; copying a value shares the object, never copies it. The
// count sits in RefCountedBase, so copying and dropping values is inline and
// needs no knowledge of the concrete object type; the last release goes to
// Value::destroy_object, which frees through one iterative worklist so that no
// depth of data (a million-element list, a million-deep car chain) recurses.
//
// Cycles made with xar/xdr are never reclaimed: there is no tracing collector.
#pragma once

#include "value/name.h"
#include "support/ref_counted.h"
#include "value/primitive.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace vorl::evaluator {
struct Closure;
// Frees the closure [object] whose last reference went away. Closures belong
// to the evaluator layer, which defines this; values only hold and release
// them.
void release_closure(support::RefCountedBase* object) noexcept;
}

namespace vorl::os::source {
class SourceSite;
}

namespace vorl::value {

class Pair;

// In-memory kinds, in this order; startup images use their own node tags.
enum class ValueTag : uint8_t {
    Nil = 0,
    Symbol = 1,
    Character = 2,
    Stream = 3,
    Closure = 4,
    Primitive = 5,
    Pair = 6,
};

class Value {
public:
    using Tag = ValueTag;

    // Nil.
    Value() noexcept
        : m_bits(0)
        , m_tag(Tag::Nil)
    {
    }
    Value(Value const& other) noexcept
        : m_bits(other.m_bits)
        , m_tag(other.m_tag)
    {
        if (has_object())
            object_pointer()->ref();
    }
    Value(Value&& other) noexcept
        : m_bits(std::exchange(other.m_bits, 0))
        , m_tag(std::exchange(other.m_tag, Tag::Nil))
    {
    }
    ~Value()
    {
        if (has_object() && object_pointer()->release_ref())
            destroy_object(m_tag, object_pointer());
    }
    Value& operator=(Value const& other) noexcept
    {
        Value copy(other);
        swap(copy);
        return *this;
    }
    Value& operator=(Value&& other) noexcept
    {
        Value moved(std::move(other));
        swap(moved);
        return *this;
    }
    void swap(Value& other) noexcept
    {
        std::swap(m_bits, other.m_bits);
        std::swap(m_tag, other.m_tag);
    }

    static Value nil() { return {}; }
    static Value symbol(Ref<Name> name);
    static Value character(char32_t code)
    {
        Value value(Tag::Character);
        value.m_bits = code;
        return value;
    }
    static Value stream(uint32_t id)
    {
        Value value(Tag::Stream);
        value.m_bits = id;
        return value;
    }
    static Value closure(Ref<evaluator::Closure> closure);
    static Value primitive(value::Primitive primitive)
    {
        Value value(Tag::Primitive);
        value.m_bits = static_cast<uint8_t>(primitive);
        return value;
    }

    // A new pair: no expansion, no site, both flags clear.
    static Value pair(Value car, Value cdr);
    // A value holding [pair], taking over the reference it was made with.
    static Value adopt_pair(Pair& pair);

    // The list of [values] ending in [tail], consed from the last element;
    // an empty sequence gives [tail] itself. The overloads differ in how the
    // elements are taken: copied from a literal array or a borrowed slice,
    // moved out of a vector.
    static Value list(std::initializer_list<Value> values, Value tail = {});
    static Value list(std::span<Value const> values, Value tail = {});
    static Value list(std::vector<Value>&& values, Value tail = {});
    // Moves the elements of [values] from index [from] on into a list and
    // removes them from the vector.
    static Value list_from(std::vector<Value>& values, size_t from, Value tail = {});
    // [count] copies of [value].
    static Value repeated(size_t count, Value const& value);

    // A pair is copied into a new pair carrying [site]; the original keeps
    // its own site. Any other value is returned unchanged.
    static Value with_source(Value const& value, Ref<os::source::SourceSite> site);

    Tag tag() const { return m_tag; }
    bool is_nil() const { return m_tag == Tag::Nil; }
    bool is_true() const { return m_tag != Tag::Nil; }
    bool is_symbol() const { return m_tag == Tag::Symbol; }
    bool is_character() const { return m_tag == Tag::Character; }
    bool is_stream() const { return m_tag == Tag::Stream; }
    bool is_closure() const { return m_tag == Tag::Closure; }
    bool is_primitive() const { return m_tag == Tag::Primitive; }
    bool is_pair() const { return m_tag == Tag::Pair; }
    // Nil or a pair.
    bool is_list() const { return m_tag == Tag::Nil || m_tag == Tag::Pair; }

    // The name storage of a symbol.
    Name& as_name() const
    {
        assert(is_symbol());
        return static_cast<Name&>(*object_pointer());
    }
    std::string_view symbol_text() const { return as_name().text(); }
    // A symbol whose text is [text].
    bool is_symbol(std::string_view text) const { return is_symbol() && as_name().same_text(text); }

    char32_t as_character() const
    {
        assert(is_character());
        return static_cast<char32_t>(m_bits);
    }
    uint32_t as_stream() const
    {
        assert(is_stream());
        return static_cast<uint32_t>(m_bits);
    }
    value::Primitive as_primitive() const
    {
        assert(is_primitive());
        return static_cast<value::Primitive>(m_bits);
    }
    // Defined in evaluator/closure.h.
    inline evaluator::Closure& as_closure() const;
    // Defined in value/pair.h.
    inline Pair& as_pair() const;
    inline Value const& car() const;
    inline Value const& cdr() const;

    // The shared object of a symbol, closure or pair, for identity tests.
    RefCountedBase const* object() const { return has_object() ? object_pointer() : nullptr; }
    // The inline payload of a character, stream or primitive.
    uint32_t immediate() const { return has_object() ? 0 : static_cast<uint32_t>(m_bits); }

    // Symbols, closures and pairs (tags 1, 4 and 6): one shift and mask, as
    // every copy and drop of a value asks.
    bool has_object() const { return (OBJECT_TAGS >> static_cast<unsigned>(m_tag)) & 1; }

private:
    static constexpr unsigned OBJECT_TAGS = (1u << unsigned(Tag::Symbol)) | (1u << unsigned(Tag::Closure)) | (1u << unsigned(Tag::Pair));

    explicit Value(Tag tag)
        : m_bits(0)
        , m_tag(tag)
    {
    }
    Value(Tag tag, RefCountedBase* adopted)
        : m_bits(reinterpret_cast<uintptr_t>(adopted))
        , m_tag(tag)
    {
    }

    RefCountedBase* object_pointer() const { return reinterpret_cast<RefCountedBase*>(static_cast<uintptr_t>(m_bits)); }

    // Frees an object whose count reached zero, draining the release worklist.
    static void destroy_object(Tag tag, RefCountedBase* object) noexcept;

    // The object pointer, or the code, stream id or primitive id.
    uint64_t m_bits;
    Tag m_tag;
};

static_assert(sizeof(Value) == 16);

inline void swap(Value& a, Value& b) noexcept { a.swap(b); }

namespace detail {

// Queues [value] for release on the worklist instead of releasing it now.
// Used by the last_release of objects that hold values.
void defer_release(Value&& value) noexcept;

// Releases everything queued, unless a drain is already running further up
// the stack (which will then pick up the new entries).
void drain_releases() noexcept;

} // namespace detail

} // namespace vorl::value

#include "value/pair.h"

// The vocabulary types are spelled plainly in every layer.
namespace vorl {
using value::Pair;
using value::Value;
} // namespace vorl
