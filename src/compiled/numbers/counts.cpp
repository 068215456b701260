// Arithmetic on unary counts. The walks hold pointers into their argument
// lists, which stay alive through the arguments; new cells are only ever put
// in front of a tail, so nothing walked is freed or changed meanwhile.
#include "compiled/numbers/numbers.h"
#include "support/messages.h"

#include "compiled/numbers/shared.h"
#include "compiled/host.h"
#include "evaluator/global_bindings.h"

namespace vorl::compiled::numbers {

using namespace detail;

// Drops as many cells from items as count has. The result points into items, so items must stay
// alive while it is used. Count is tested first, so equal lengths give a pointer to the closing
// nil and not null: 3 cells cut by 3 leave nil, cut by 4 give null.
Result<Value const*> detail::cut_tail(Value const& items, Value const& count)
{
    Value const* rest = &items;
    Value const* left = &count;
    for (;;) {
        if (left->is_nil())
            return rest;
        if (rest->is_nil())
            return nullptr;
        if (!rest->is_pair())
            return expected_pair();
        rest = &rest->cdr();
        if (!left->is_pair())
            return expected_pair();
        left = &left->cdr();
    }
}

// Takes d off n until it no longer fits: 7 by 3 goes 7, 4, 1. The result is a tail of n, with no
// cell copied. A divisor without a second cell leaves before the loop.
Result<Value> detail::remainder(Value const& n, Value const& d)
{
    if (TRY(value::pair_field(d, false)).is_nil())
        return Value();
    Value const* rest = &n;
    for (;;) {
        Value const* next = TRY(cut_tail(*rest, d));
        if (!next)
            return *rest;
        rest = next;
    }
}

// Adds one t for each cell of xs, whatever its elements are: 2 cells onto a tail of 3 give 5.
Result<Value> unary_copy_onto(Value const& xs, Value tail)
{
    Value const t = constant(sym::t);
    for (Value const* rest = &xs; !rest->is_nil(); rest = &rest->cdr()) {
        if (!rest->is_pair())
            return expected_pair();
        tail = Value::pair(t, std::move(tail));
    }
    return tail;
}

// The hit is wrapped because the remaining tail may itself be nil; a bare nil means that items is
// shorter than count.
Result<Value> unary_cut(Value const& items, Value const& count)
{
    Value const* rest = TRY(cut_tail(items, count));
    return rest ? wrapped(*rest) : Value();
}

Result<bool> unary_less(Value const& left, Value const& right)
{
    Value const* l = &left;
    Value const* r = &right;
    for (;;) {
        // Testing right first makes equal lengths answer false.
        if (r->is_nil())
            return false;
        if (l->is_nil())
            return true;
        if (!l->is_pair() || !r->is_pair())
            return expected_pair();
        l = &l->cdr();
        r = &r->cdr();
    }
}

// Adds left times right to result, paying right's length out of budget before each copy. With left
// 2, right 3, result 1 and budget 6 the answer is 7, wrapped; with budget 5 the second round
// cannot pay and the answer is nil.
Result<Value> unary_product(Value left, Value const& right, Value result, Value budget)
{
    for (;;) {
        if (left.is_nil())
            return wrapped(std::move(result));
        Value const* remaining = TRY(cut_tail(budget, right));
        if (!remaining)
            return Value();
        // Held as a Value because remaining points into budget, which is replaced at the end of
        // the round.
        Value rest = *remaining;
        left = TRY(value::pair_field(left, false));
        result = TRY(unary_copy_onto(right, std::move(result)));
        budget = std::move(rest);
    }
}

// Answers (QUOTIENT REMAINDER): 23 by 10 takes two rounds and gives 2 and 3. A one-cell d would
// take a round per cell, so n itself is returned as the quotient.
Result<Value> unary_divmod(Value n, Value const& d, Value quotient)
{
    if (TRY(value::pair_field(d, false)).is_nil())
        return Value::list({ std::move(n), Value() });
    Value const t = constant(sym::t);
    for (;;) {
        Value const* difference = TRY(cut_tail(n, d));
        if (!difference)
            return Value::list({ std::move(quotient), std::move(n) });
        n = Value(*difference);
        quotient = Value::pair(t, std::move(quotient));
    }
}

// Euclid's algorithm: 12 and 8 become 8 and 4, then 4 and nil, and 4 is returned.
Result<Value> unary_gcd(Value a, Value b)
{
    while (!b.is_nil()) {
        Value r = TRY(remainder(a, b));
        a = std::move(b);
        b = std::move(r);
    }
    return a;
}

Result<Value> vorl_unary_copy_onto(std::span<Value const> arguments) { return unary_copy_onto(arguments[0], arguments[1]); }

Result<Value> vorl_unary_cut(std::span<Value const> arguments) { return unary_cut(arguments[0], arguments[1]); }

Result<Value> vorl_unary_less(std::span<Value const> arguments)
{
    return value::truth(TRY(unary_less(arguments[0], arguments[1])));
}

Result<Value> vorl_unary_product(std::span<Value const> arguments)
{
    return unary_product(arguments[0], arguments[1], arguments[2], arguments[3]);
}

Result<Value> vorl_unary_divmod(std::span<Value const> arguments)
{
    return unary_divmod(arguments[0], arguments[1], arguments[2]);
}

Result<Value> vorl_unary_gcd(std::span<Value const> arguments) { return unary_gcd(arguments[0], arguments[1]); }

} // namespace vorl::compiled::numbers
