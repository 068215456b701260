#include "evaluator/closure.h"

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

void Closure::last_release(Closure* closure)
{
    value::detail::defer_release(std::move(closure->params));
    value::detail::defer_release(std::move(closure->body));
    // The scope's own last release queues its values on the same worklist.
    delete closure;
    value::detail::drain_releases();
}

} // namespace vorl::evaluator
