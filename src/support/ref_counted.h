// Intrusive, non-atomic reference counting for the interpreter's shared
// objects (names, pairs, closures, scopes, sources...). Everything runs on one
// thread, so a plain counter suffices; a new object starts with a count of 1,
// which make_ref<T>() adopts.
//
// The count lives in the non-template RefCountedBase so that Value can adjust
// it without knowing the concrete type of the object it points at. When the
// count drops to zero, RefCounted<T>::unref calls T::last_release; the default
// deletes the object, while types that hold values (Pair, Closure, Scope)
// provide their own so that releasing deep data never recurses.
#pragma once

#include <cassert>
#include <cstdint>
#include <limits>
#include <utility>

namespace vorl::support {

class RefCountedBase {
public:
    RefCountedBase(RefCountedBase const&)
        : m_ref_count(1)
    {
    }
    RefCountedBase& operator=(RefCountedBase const&) = delete;

    uint32_t ref_count() const { return m_ref_count; }

    void ref() const
    {
        assert(m_ref_count > 0 && m_ref_count < std::numeric_limits<uint32_t>::max());
        ++m_ref_count;
    }

    // Drops one reference; true when that was the last one.
    [[nodiscard]] bool release_ref() const
    {
        assert(m_ref_count > 0);
        return --m_ref_count == 0;
    }

protected:
    RefCountedBase() = default;
    ~RefCountedBase() = default;

private:
    mutable uint32_t m_ref_count { 1 };
};

template<typename T>
class RefCounted : public RefCountedBase {
public:
    void unref() const
    {
        if (release_ref())
            T::last_release(const_cast<T*>(static_cast<T const*>(this)));
    }

    // Frees an object whose count reached zero; types may hide this.
    static void last_release(T* object) { delete object; }

protected:
    RefCounted() = default;
    RefCounted(RefCounted const&) = default;
    ~RefCounted() = default;
};

struct AdoptTag { };
inline constexpr AdoptTag adopt {};

// An owning, never-null reference. A moved-from Ref may only be destroyed or
// assigned to.
template<typename T>
class Ref {
public:
    Ref(AdoptTag, T* object)
        : m_object(object)
    {
        assert(object);
    }
    explicit Ref(T& object)
        : m_object(&object)
    {
        object.ref();
    }
    Ref(Ref const& other)
        : m_object(other.m_object)
    {
        m_object->ref();
    }
    Ref(Ref&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    template<typename U>
    Ref(Ref<U> const& other)
        : m_object(other.ptr())
    {
        m_object->ref();
    }
    ~Ref()
    {
        if (m_object)
            m_object->unref();
    }
    Ref& operator=(Ref const& other)
    {
        Ref copy(other);
        swap(copy);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept
    {
        Ref moved(std::move(other));
        swap(moved);
        return *this;
    }

    T* ptr() const { return m_object; }
    T& operator*() const { return *m_object; }
    T* operator->() const { return m_object; }

    // Hands the reference over to the caller, who must release it.
    T* leak_ref() { return std::exchange(m_object, nullptr); }

    void swap(Ref& other) noexcept { std::swap(m_object, other.m_object); }

    bool operator==(Ref const& other) const { return m_object == other.m_object; }

private:
    T* m_object;
};

// An owning reference that may be null.
template<typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) { }
    RefPtr(AdoptTag, T* object)
        : m_object(object)
    {
    }
    explicit RefPtr(T* object)
        : m_object(object)
    {
        if (m_object)
            m_object->ref();
    }
    RefPtr(Ref<T> const& other)
        : m_object(other.ptr())
    {
        m_object->ref();
    }
    RefPtr(Ref<T>&& other)
        : m_object(other.leak_ref())
    {
    }
    RefPtr(RefPtr const& other)
        : m_object(other.m_object)
    {
        if (m_object)
            m_object->ref();
    }
    RefPtr(RefPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    ~RefPtr()
    {
        if (m_object)
            m_object->unref();
    }
    RefPtr& operator=(RefPtr const& other)
    {
        RefPtr copy(other);
        swap(copy);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept
    {
        RefPtr moved(std::move(other));
        swap(moved);
        return *this;
    }
    RefPtr& operator=(std::nullptr_t)
    {
        RefPtr empty;
        swap(empty);
        return *this;
    }

    T* ptr() const { return m_object; }
    T& operator*() const
    {
        assert(m_object);
        return *m_object;
    }
    T* operator->() const
    {
        assert(m_object);
        return m_object;
    }
    explicit operator bool() const { return m_object != nullptr; }
    bool is_null() const { return m_object == nullptr; }

    // The non-null reference; the pointer must not be null.
    Ref<T> release_nonnull()
    {
        assert(m_object);
        return Ref<T>(adopt, std::exchange(m_object, nullptr));
    }

    T* leak_ref() { return std::exchange(m_object, nullptr); }

    void swap(RefPtr& other) noexcept { std::swap(m_object, other.m_object); }

    bool operator==(RefPtr const& other) const { return m_object == other.m_object; }
    bool operator==(std::nullptr_t) const { return m_object == nullptr; }

private:
    T* m_object { nullptr };
};

template<typename T, typename... Args>
Ref<T> make_ref(Args&&... args)
{
    return Ref<T>(adopt, new T(std::forward<Args>(args)...));
}

} // namespace vorl::support

namespace vorl {
using support::adopt;
using support::make_ref;
using support::Ref;
using support::RefCounted;
using support::RefCountedBase;
using support::RefPtr;
} // namespace vorl
