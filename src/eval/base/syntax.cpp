// The comparison walks with an explicit stack instead of recursing; pushing
// the cdr before the car keeps the order (and so the budget spent before a
// mismatch) of a car-first depth-first walk.
#include "eval/base/syntax.h"

#include "eval/bel_data.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace vorl::eval::base {

bool matches_syntax(Value const& a, Value const& b, uint32_t& budget)
{
    std::vector<std::pair<Value const*, Value const*>> pending;
    pending.emplace_back(&a, &b);
    while (!pending.empty()) {
        auto [left, right] = pending.back();
        pending.pop_back();
        if (identical(*left, *right))
            continue;
        if (!left->is_pair() || !right->is_pair() || budget == 0)
            return false;
        --budget;
        pending.emplace_back(&left->cdr(), &right->cdr());
        pending.emplace_back(&left->car(), &right->car());
    }
    return true;
}

Value binding_before_cycle(Value const& name, Value const& list)
{
    std::unordered_set<Pair const*> visited;
    for (Value const* spine = &list; spine->is_pair(); spine = &spine->cdr()) {
        if (!visited.insert(&spine->as_pair()).second)
            return Value();
        Value const& entry = spine->car();
        if (entry.is_pair() && identical(entry.car(), name))
            return entry;
    }
    return Value();
}

} // namespace vorl::eval::base
