/*
 * Slow path of the stack bound: it refreshes which closure counts as mev, spends the countdown,
 * and walks the stack only once that reaches zero.
 */
#include "evaluator/bel_stack_guard.h"

#include "evaluator/closure.h"
#include "evaluator/global_bindings.h"
#include "support/messages.h"

#include <algorithm>

namespace vorl::evaluator {

bool BelStackGuard::check(GlobalBindings const& globals, Closure const& closure, std::span<Value const> arguments)
{
    if (m_bindings != globals.generation()) {
        Value const* mev = globals.find("mev");
        m_mev = mev && mev->is_closure() ? &mev->as_closure() : nullptr;
        m_bindings = globals.generation();
    }
    if (&closure != m_mev || arguments.empty())
        return true;
    if (m_countdown > 0) {
        --m_countdown;
        return true;
    }
    uint64_t depth = 0;
    // Stopping one entry past the limit also ends the walk on a circular list.
    for (Value const* cell = &arguments[0]; cell->is_pair() && depth <= m_limit; cell = &cell->cdr())
        ++depth;
    if (depth > m_limit)
        return false;
    // With a limit of 4,000,000, depth 1,000,000 gives 375,000 steps until the next count; depth
    // 4,000,000 gives 62,500.
    m_countdown = std::max<uint64_t>(1024, std::min(depth, std::max((m_limit - depth) / 8, depth / 64)));
    return true;
}

std::string BelStackGuard::overflow_message() const
{
    return msg::stack_overflow(m_limit);
}

} // namespace vorl::evaluator
