// Construction of values and lists, and the release worklist.
//
// Releasing: when an object's count reaches zero, its last_release moves the
// values it holds onto one per-thread worklist, frees the object itself, and
// drains the list unless a drain is already running further up the stack.
// Dropping a queued value may free another object, whose children join the
// same list; so the C++ stack never grows with the depth of the data, in car
// or cdr direction, through closures and scopes alike.
#include "value/value.h"
#include "value/host_expansion.h"
#include "value/pair.h"

namespace vorl::value {

namespace {

struct ReleaseState {
    std::vector<Value> worklist;
    bool draining { false };
};

ReleaseState& release_state()
{
    // Never destroyed: values held by static objects are released at exit,
    // possibly after thread-local storage is gone.
    thread_local ReleaseState* state = new ReleaseState;
    return *state;
}

} // namespace

namespace detail {

void defer_release(Value&& value) noexcept
{
    if (!value.has_object())
        return;
    // A reference that is not the last one is dropped at once: it cannot
    // start a chain of releases.
    if (value.object()->ref_count() > 1) {
        Value dropped = std::move(value);
        return;
    }
    release_state().worklist.push_back(std::move(value));
}

void drain_releases() noexcept
{
    auto& state = release_state();
    if (state.draining)
        return;
    state.draining = true;
    while (!state.worklist.empty()) {
        // Popped into a local: its release may push onto the list.
        Value value = std::move(state.worklist.back());
        state.worklist.pop_back();
    }
    state.draining = false;
}

} // namespace detail

void Value::destroy_object(Tag tag, RefCountedBase* object) noexcept
{
    switch (tag) {
    case Tag::Symbol:
        Name::last_release(static_cast<Name*>(object));
        return;
    case Tag::Closure:
        evaluator::release_closure(object);
        return;
    case Tag::Pair:
        Pair::last_release(static_cast<Pair*>(object));
        return;
    default:
        assert(false);
        return;
    }
}

Value Value::symbol(Ref<Name> name)
{
    return Value(Tag::Symbol, name.leak_ref());
}

Value Value::list(std::initializer_list<Value> values, Value tail)
{
    for (auto it = values.end(); it != values.begin();) {
        --it;
        tail = pair(*it, std::move(tail));
    }
    return tail;
}

Value Value::list(std::span<Value const> values, Value tail)
{
    for (size_t index = values.size(); index > 0; --index)
        tail = pair(values[index - 1], std::move(tail));
    return tail;
}

Value Value::list(std::vector<Value>&& values, Value tail)
{
    for (size_t index = values.size(); index > 0; --index)
        tail = pair(std::move(values[index - 1]), std::move(tail));
    values.clear();
    return tail;
}

Value Value::list_from(std::vector<Value>& values, size_t from, Value tail)
{
    assert(from <= values.size());
    for (size_t index = values.size(); index > from; --index)
        tail = pair(std::move(values[index - 1]), std::move(tail));
    values.resize(from);
    return tail;
}

Value Value::repeated(size_t count, Value const& value)
{
    Value list;
    for (size_t index = 0; index < count; ++index)
        list = pair(value, std::move(list));
    return list;
}

Value Value::with_source(Value const& value, Ref<os::source::SourceSite> site)
{
    if (!value.is_pair())
        return value;
    Value copy = pair(value.car(), value.cdr());
    copy.as_pair().set_site(std::move(site));
    return copy;
}

} // namespace vorl::value
