#include "evaluator/closure.h"

#include <atomic>

namespace vorl::value {

Value Value::closure(Ref<evaluator::Closure> closure)
{
    return Value(Tag::Closure, closure.leak_ref());
}

} // namespace vorl::value

namespace vorl::evaluator {

void release_closure(support::RefCountedBase* object) noexcept
{
    Closure::last_release(static_cast<Closure*>(object));
}

uint64_t Closure::next_serial()
{
    static std::atomic<uint64_t> serials { 0 };
    return serials.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Closure::last_release(Closure* closure)
{
    value::detail::defer_release(std::move(closure->params));
    value::detail::defer_release(std::move(closure->body));
    // The scope's own last release queues its values on the same worklist.
    delete closure;
    value::detail::drain_releases();
}

} // namespace vorl::evaluator
