#include "eval/closure.h"

namespace vorl {

Value Value::closure(Ref<eval::Closure> closure)
{
    return Value(Tag::Closure, closure.leak_ref());
}

} // namespace vorl

namespace vorl::eval {

void Closure::last_release(Closure* closure)
{
    detail::defer_release(std::move(closure->params));
    detail::defer_release(std::move(closure->body));
    // The scope's own last release queues its values on the same worklist.
    delete closure;
    detail::drain_releases();
}

} // namespace vorl::eval
