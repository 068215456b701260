// The form planner and the dispatch of applications. Every form planned costs
// one unit of plan fuel, taken before the form is looked at. Atoms plan
// themselves: literals and the values of globals (read now) as quoted
// constants, locals as their own symbols. An application goes to the planner
// of its head when the head still has its library meaning, else to the
// generic call path; a head planner that declines declines the application.
#include "compiled/plan/planner.h"
#include "compiled/plan/shared.h"
#include "value/bel_data.h"
#include "evaluator/accelerated.h"
#include "compiled/host.h"

namespace vorl::compiled::plan {

namespace {

namespace accelerated = evaluator::accelerated;

using accelerated::Head;

// The planner a head goes to: the head of its row of the accelerated names.
Head classify(Value const& head)
{
    if (!head.is_symbol())
        return Head::none;
    auto const* row = accelerated::find(head.symbol_text());
    return row ? row->head : Head::none;
}

// A call of a global function: its arguments, then its operator.
Result<Value> generic_call(Evaluator& evaluator, Value const& head, Value const& args, Value const& entry,
    Value const& locals, Value const& enclosing, Value const& ctx, Value const& fuel, Value const& tail)
{
    if (!entry.is_nil())
        return Value();
    if (!head.is_nil() && !head.is_symbol())
        return Value();
    if (!TRY(public_plan_member(head, locals)).is_nil())
        return Value();
    Value planned = TRY(public_plan_arguments(evaluator, args, locals, enclosing, ctx, fuel));
    if (planned.is_nil())
        return Value();
    return public_plan_operator(evaluator, head, planned.car(), enclosing, ctx, planned.cdr(), tail);
}

} // namespace

Result<Value> public_plan_form(Evaluator& evaluator, Value const& form, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail)
{
    if (fuel.is_nil())
        return Value();
    Value left = TRY(cdr(fuel));
    if (is_atom(form)) {
        if (is_literal_atom(form))
            return public_plan_quote(form, std::move(left));
        if (!TRY(public_plan_member(form, locals)).is_nil())
            return Value::pair(form, std::move(left));
        Value cell = TRY(public_plan_cell(evaluator, form, TRY(context_globe(ctx)), TRY(context_lookup_fuel(ctx))));
        if (cell.is_nil())
            return Value();
        return public_plan_quote(TRY(cdr(cell)), std::move(left));
    }
    Value head = TRY(car(form));
    if (is_symbol(head, sym::lit) || !public_plan_string(form, fuel).is_nil())
        return public_plan_quote(form, std::move(left));
    return public_plan_application(evaluator, form, locals, enclosing, ctx, left, tail);
}

Result<Value> public_plan_application(Evaluator& evaluator, Value const& form, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel, Value const& tail)
{
    Value head = TRY(car(form));
    Value args = TRY(cdr(form));
    Value entry = TRY(public_plan_cell(evaluator, head, TRY(context_forms(ctx)), TRY(context_lookup_fuel(ctx))));

    // The tests a head must pass to be planned for its library meaning; each
    // row asks some of them, in its own order, and a failed one sends the
    // form to the generic call path.
    auto guard_holds = [&]() -> Result<bool> { return !TRY(context_guard(ctx)).is_nil(); };
    auto not_local = [&]() -> Result<bool> { return TRY(public_plan_member(head, locals)).is_nil(); };
    auto not_a_form = [&]() -> Result<bool> { return TRY(public_plan_form_entry(evaluator, head, ctx)).is_nil(); };
    auto unregistered = [&](Value const& name) -> Result<bool> {
        return TRY(public_plan_public_form(evaluator, name, ctx)).is_nil();
    };
    auto library_binding = [&]() -> Result<bool> {
        return !TRY(public_plan_current_library_binding(evaluator, head, ctx)).is_nil();
    };
    // A library function: not a built-in form, not registered under its
    // name, not a local, still the library's.
    auto library_function = [&](sym::Symbol name) -> Result<bool> {
        return TRY(guard_holds()) && entry.is_nil() && TRY(unregistered(constant(name))) && TRY(not_local())
            && TRY(library_binding());
    };
    // A library macro planned whatever the forms say of it.
    auto library_macro = [&]() -> Result<bool> {
        return TRY(guard_holds()) && TRY(not_local()) && TRY(library_binding());
    };

    switch (classify(head)) {
    case Head::quote:
        if (entry.is_nil())
            break;
        if (!args.is_pair() || !args.cdr().is_nil())
            return Value();
        return public_plan_quote(args.car(), fuel);
    case Head::if_:
        if (entry.is_nil())
            break;
        return public_plan_if(evaluator, args, locals, enclosing, ctx, fuel, tail);
    case Head::pcase:
        if (TRY(guard_holds()) && entry.is_nil() && TRY(not_a_form()) && TRY(not_local()) && TRY(library_binding()))
            return public_plan_pcase(evaluator, args, locals, enclosing, ctx, fuel, tail);
        break;
    case Head::equal:
        if (TRY(guard_holds()) && entry.is_nil() && TRY(unregistered(constant(sym::equals))) && TRY(not_local()))
            return public_plan_atomic_equality(evaluator, args, locals, enclosing, ctx, fuel);
        break;
    case Head::find:
        if (TRY(library_function(sym::find)))
            return public_plan_find(evaluator, args, locals, enclosing, ctx, fuel);
        break;
    case Head::map:
        if (TRY(library_function(sym::map)))
            return public_plan_map(evaluator, args, locals, enclosing, ctx, fuel);
        break;
    case Head::let:
        if (TRY(library_function(sym::let))) {
            Value planned = TRY(public_plan_let(evaluator, args, locals, enclosing, ctx, fuel, tail));
            if (!planned.is_nil())
                return planned;
            return public_plan_pattern_let(evaluator, args, locals, enclosing, ctx, fuel, tail);
        }
        break;
    case Head::list:
        if (TRY(library_function(sym::list))) {
            Value planned = TRY(public_plan_arguments(evaluator, args, locals, enclosing, ctx, fuel));
            if (planned.is_nil())
                return Value();
            return Value::pair(TRY(public_plan_new_list(planned.car())), planned.cdr());
        }
        break;
    case Head::nof:
        if (TRY(library_macro()))
            return public_plan_repeat(evaluator, args, locals, enclosing, ctx, fuel, Value());
        break;
    case Head::do_:
        if (TRY(library_macro()))
            return public_plan_do_with_literal_tail(evaluator, args, locals, enclosing, ctx, fuel, Value());
        break;
    case Head::sort:
        if (TRY(library_macro()))
            return public_plan_sort(evaluator, args, locals, enclosing, ctx, fuel);
        break;
    case Head::read:
        if (TRY(library_macro()))
            return public_plan_read_queue(evaluator, args, locals, enclosing, ctx, fuel);
        break;
    case Head::arithmetic:
        if (!TRY(guard_holds()))
            break;
        if (!entry.is_nil())
            return Value();
        if (TRY(not_local()) && TRY(unregistered(head)) && TRY(library_binding()))
            return public_plan_real_arithmetic(evaluator, head, args, locals, enclosing, ctx, fuel);
        break;
    case Head::none:
        break;
    }
    return generic_call(evaluator, head, args, entry, locals, enclosing, ctx, fuel, tail);
}

} // namespace vorl::compiled::plan
