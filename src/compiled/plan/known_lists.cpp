// Planners of calls on a list or text known when the plan is made: sort by
// <, > or (of ORD len) on whole numbers or proper lists, as a call of the
// compiled keyed sort, and read of a fresh one-text queue holding a simple
// reader text, as a call of the read of that text alone. The list or text
// must plan to a quotation, a literal or a global's value read now.
#include "compiled/plan/planner.h"
#include "compiled/plan/shared.h"
#include "compiled/reader/tokens.h"
#include "value/bel_data.h"
#include "compiled/host.h"

namespace vorl::compiled::plan {

namespace {

// [name] is not a local and still has the library's binding.
Result<bool> library_name(Evaluator& evaluator, Value const& name, Value const& locals, Value const& ctx)
{
    // A local of the same name shadows the global, so both tests must pass; the binding is looked
    // up only when the name is not a local.
    return TRY(public_plan_member(name, locals)).is_nil()
        && !TRY(public_plan_current_library_binding(evaluator, name, ctx)).is_nil();
}

// The quoted value [planned]'s plan stands for, or none.
Result<std::optional<Value>> quoted_value(Value const& planned)
{
    // The argument is a pair of plan and remaining fuel. The optional keeps a quoted nil, which is
    // an empty list, apart from a plan that is no quotation.
    Value plan = planned.car();
    if (!has_pair_type(plan) || !is_symbol(TRY(car(plan)), sym::quote))
        return std::optional<Value> {};
    return std::optional<Value>(TRY(car(TRY(cdr(plan)))));
}

} // namespace

// The answer is wrapped in a list so that ascending order is not taken for a refusal: > gives (t),
// < gives (nil), and any other name, or one that is shadowed or rebound, gives nil.
Result<Value> public_plan_sort_order(Evaluator& evaluator, Value const& name, Value const& locals, Value const& ctx)
{
    bool descending = value::identical(name, constant(sym::greater));
    if (!descending && !value::identical(name, constant(sym::less)))
        return Value();
    if (!TRY(library_name(evaluator, name, locals, ctx)))
        return Value();
    return Value::list({ descending ? constant(sym::t) : Value() });
}

// Extends the list from public_plan_sort_order with a second element t when the keys are lengths:
// < gives (nil) and (of > len) gives (t t).
Result<Value> public_plan_sort_mode(Evaluator& evaluator, Value const& cmp, Value const& locals, Value const& ctx)
{
    if (has_pair_type(cmp) && is_symbol(TRY(car(cmp)), sym::of)) {
        Value rest = TRY(cdr(cmp));
        if (!has_pair_type(rest))
            return Value();
        Value last = TRY(cdr(rest));
        if (!has_pair_type(last) || !TRY(cdr(last)).is_nil() || !is_symbol(TRY(car(last)), sym::len))
            return Value();
        Value of = constant(sym::of);
        Value len = constant(sym::len);
        // The names of and len are tested here, while ORD gets the same tests inside
        // public_plan_sort_order, which also turns away a nested of form because it accepts only
        // the two symbols.
        if (!TRY(public_plan_member(of, locals)).is_nil() || !TRY(public_plan_member(len, locals)).is_nil())
            return Value();
        if (TRY(public_plan_current_library_binding(evaluator, of, ctx)).is_nil()
            || TRY(public_plan_current_library_binding(evaluator, len, ctx)).is_nil())
            return Value();
        Value order = TRY(public_plan_sort_order(evaluator, TRY(car(rest)), locals, ctx));
        if (order.is_nil())
            return Value();
        return Value::list({ order.car(), constant(sym::t) });
    }
    return public_plan_sort_order(evaluator, cmp, locals, ctx);
}

// Answers t when each item suits the sort. One unit of fuel goes per item, and an item is measured
// against what is left at its turn: with three units the whole numbers 3, 2, 1 pass, but 1, 2, 3
// decline because one unit is left for the 3. An empty list passes even without fuel.
Result<Value> public_plan_sort_input(Value const& items, Value const& by_length, Value const& fuel)
{
    Value rest = items;
    Value left = fuel;
    while (!rest.is_nil()) {
        // Running out of fuel declines, and so does a tail that is not a pair, which keeps dotted
        // lists out of the plan.
        if (left.is_nil() || !has_pair_type(rest))
            return Value();
        Value item = TRY(car(rest));
        Value fits = by_length.is_nil() ? TRY(public_plan_whole_value(item, left)) : public_plan_proper_list(item, left);
        if (fits.is_nil())
            return Value();
        rest = TRY(cdr(rest));
        left = TRY(cdr(left));
    }
    return constant(sym::t);
}

Result<Value> public_plan_sort(Evaluator& evaluator, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel)
{
    if (!has_pair_type(args) || !has_pair_type(TRY(cdr(args))) || !TRY(cdr(TRY(cdr(args)))).is_nil())
        return Value();
    Value mode = TRY(public_plan_sort_mode(evaluator, TRY(car(args)), locals, ctx));
    if (mode.is_nil())
        return Value();
    Value planned = TRY(public_plan_form(evaluator, TRY(car(TRY(cdr(args)))), locals, enclosing, ctx, fuel, Value()));
    if (planned.is_nil())
        return Value();
    auto list = TRY(quoted_value(planned));
    if (!list)
        return Value();
    Value descending = mode.car();
    Value by_length = mode.cdr().is_nil() ? Value() : mode.cdr().car();
    // The check starts from the fuel this planner was given and is not charged for: the result
    // carries only what planning the list left over.
    if (TRY(public_plan_sort_input(*list, by_length, fuel)).is_nil())
        return Value();
    Value sort = TRY(host::global_value(evaluator, "vorl/sort-known-keys"));
    Value call = Value::list({ sort, planned.car(), quoted(descending), quoted(by_length) });
    return Value::pair(std::move(call), planned.cdr());
}

Result<Value> public_plan_read_queue(Evaluator& evaluator, Value const& args, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel)
{
    if (!has_pair_type(args) || !TRY(cdr(args)).is_nil())
        return Value();
    Value queue = TRY(car(args));
    // Only a queue written out as a call of list is accepted, since that queue is new and nothing
    // else can hold it; a queue named by a variable declines.
    if (!has_pair_type(queue) || !is_symbol(TRY(car(queue)), sym::list))
        return Value();
    Value texts = TRY(cdr(queue));
    if (!has_pair_type(texts) || !TRY(cdr(texts)).is_nil())
        return Value();
    if (!TRY(library_name(evaluator, constant(sym::list), locals, ctx)))
        return Value();
    Value planned = TRY(public_plan_form(evaluator, TRY(car(texts)), locals, enclosing, ctx, fuel, Value()));
    if (planned.is_nil())
        return Value();
    auto text = TRY(quoted_value(planned));
    if (!text || text->is_nil() || public_plan_string(*text, fuel).is_nil())
        return Value();
    Value const argument[] = { *text };
    if (TRY(reader::vorl_simple_reader_text(evaluator, argument)).is_nil())
        return Value();
    Value read = TRY(host::global_value(evaluator, "vorl/read-compiled-text"));
    return Value::pair(Value::list({ read, planned.car() }), planned.cdr());
}

} // namespace vorl::compiled::plan
