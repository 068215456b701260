// The planners' small tools: a cell lookup bounded by a fuel list, quoting,
// membership, and the tests for literal strings, proper lists, the first true
// element and equal syntax. None reads a global, changes a value or spends
// plan fuel; the fuel lists they are given only bound their walks.
#include "support/messages.h"
#include "value/syntax.h"
#include "compiled/plan/planner.h"
#include "compiled/plan/shared.h"
#include "value/bel_data.h"
#include "compiled/host.h"

namespace vorl::compiled::plan {

Result<Value> public_plan_cell(Evaluator& evaluator, Value const& key, Value const& alist, Value const& fuel)
{
    // Each entry costs one element of the fuel, tested before the entry is
    // read; an empty list answers nil even with no fuel left.
    Value rest = alist;
    Value left = fuel;
    while (!rest.is_nil()) {
        if (left.is_nil())
            return Error(host::error_text(evaluator, constant(sym::public_plan_lookup_budget)));
        Value entry = TRY(car(rest));
        if (value::identical(TRY(car(entry)), key))
            return entry;
        rest = TRY(cdr(rest));
        left = TRY(cdr(left));
    }
    return Value();
}

Value public_plan_quote(Value x, Value fuel)
{
    return Value::pair(Value::list({ constant(sym::quote), std::move(x) }), std::move(fuel));
}

Result<Value> public_plan_member(Value const& x, Value const& list)
{
    for (Value rest = list; !rest.is_nil(); rest = TRY(cdr(rest))) {
        if (value::identical(TRY(car(rest)), x))
            return constant(sym::t);
    }
    return Value();
}

Value public_plan_string(Value const& x, Value const& fuel)
{
    Value const* rest = &x;
    Value const* left = &fuel;
    while (!rest->is_nil()) {
        if (!left->is_pair() || !rest->is_pair() || !rest->car().is_character())
            return Value();
        rest = &rest->cdr();
        left = &left->cdr();
    }
    return constant(sym::t);
}

Value public_plan_proper_list(Value const& x, Value const& fuel)
{
    Value const* rest = &x;
    Value const* left = &fuel;
    while (!rest->is_nil()) {
        if (!left->is_pair() || !rest->is_pair())
            return Value();
        rest = &rest->cdr();
        left = &left->cdr();
    }
    return constant(sym::t);
}

Result<Value> public_plan_first_true(Value const& xs)
{
    for (Value rest = xs; !rest.is_nil(); rest = TRY(cdr(rest))) {
        Value element = TRY(car(rest));
        if (!element.is_nil())
            return element;
    }
    return Value();
}

Value public_plan_same_syntax(Value const& a, Value const& b) { return truth(value::same_syntax(a, b)); }

Value quoted(Value value) { return Value::list({ constant(sym::quote), std::move(value) }); }

} // namespace vorl::compiled::plan
