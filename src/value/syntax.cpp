// The comparison walks with an explicit stack instead of recursing; pushing
// the cdr before the car keeps the order (and so the budget spent before a
// mismatch) of a car-first depth-first walk.
#include "value/syntax.h"

#include "value/bel_data.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace vorl::value {

bool same_tree(Value const& a, Value const& b, uint32_t* budget)
{
    // Past a size no definition reaches, pairs of nodes already under
    // comparison count as equal when met again, which ends the walk of cyclic
    // structure; below it nothing is recorded, so the common case allocates
    // only the work stack.
    static constexpr size_t RECORD_AFTER = 1 << 16;
    struct PairHash {
        size_t operator()(std::pair<void const*, void const*> const& key) const
        {
            return std::hash<void const*>()(key.first) * 31 ^ std::hash<void const*>()(key.second);
        }
    };
    std::unordered_set<std::pair<void const*, void const*>, PairHash> seen;
    std::vector<std::pair<Value const*, Value const*>> pending;
    pending.emplace_back(&a, &b);
    for (size_t steps = 0; !pending.empty(); ++steps) {
        auto [left, right] = pending.back();
        pending.pop_back();
        if (identical(*left, *right))
            continue;
        if (!left->is_pair() || !right->is_pair())
            return false;
        if (budget) {
            if (*budget == 0)
                return false;
            --*budget;
        }
        if (steps > RECORD_AFTER && !seen.insert({ left->object(), right->object() }).second)
            continue;
        pending.emplace_back(&left->cdr(), &right->cdr());
        pending.emplace_back(&left->car(), &right->car());
    }
    return true;
}

Value binding_before_cycle(Value const& name, Value const& list)
{
    Value found;
    walk_spine(list, [&](Pair const& pair) {
        Value const& entry = pair.car();
        if (entry.is_pair() && identical(entry.car(), name))
            found = entry;
        return found.is_nil();
    });
    return found;
}

} // namespace vorl::value
