// The planners of library calls: equality with an atom, do with a literal
// tail, and direct calls of the host closures of the library functions the
// accelerated names mark direct (append, cons, list, get). Each gives a call
// its library meaning only while everything the library's definition
// reaches is still the library's; any doubt declines.
#include "compiled/plan/planner.h"
#include "compiled/plan/shared.h"
#include "value/bel_data.h"
#include "evaluator/accelerated.h"
#include "compiled/host.h"
#include "evaluator/library.h"

namespace vorl::compiled::plan {

namespace {

Value lit_prim(Value name) { return Value::list({ constant(sym::lit), constant(sym::prim), std::move(name) }); }

// = is still the library's. The library's = is a Bel function, not a
// primitive: with an atom among two arguments it answers id of the two, and
// the library guard of the context (which the callers test) covers the
// functions its definition uses.
Result<bool> library_equality(Evaluator& evaluator, Value const& ctx)
{
    return !TRY(public_plan_current_library_binding(evaluator, constant(sym::equals), ctx)).is_nil();
}

// The library functions a plan may call directly, in the order of the
// accelerated names.
std::vector<Value> const& direct_functions()
{
    thread_local std::vector<Value> const names = [] {
        std::vector<Value> found;
        for (auto const& row : evaluator::accelerated::rows()) {
            if (row.uses_as(evaluator::accelerated::direct))
                found.push_back(value::symbol(row.name));
        }
        return found;
    }();
    return names;
}

// map and find are defined with some: while it is the library's, so are
// they, and a plan may call the compiled functions in their place.
Result<bool> library_some(Evaluator& evaluator, Value const& ctx)
{
    return !TRY(public_plan_current_library_binding(evaluator, constant(sym::some), ctx)).is_nil()
        && TRY(public_plan_form_entry(evaluator, constant(sym::some), ctx)).is_nil();
}

} // namespace

Result<Value> public_plan_quoted_atom(Value const& x)
{
    if (!x.is_pair() || !is_symbol(x.car(), sym::quote))
        return Value();
    return truth(is_atom(TRY(car(TRY(cdr(x))))));
}

Result<Value> public_plan_atomic_equality(Evaluator& evaluator, Value const& args, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel)
{
    if (!has_pair_type(args) || !has_pair_type(TRY(cdr(args))) || !TRY(cdr(TRY(cdr(args)))).is_nil())
        return Value();
    if (!TRY(library_equality(evaluator, ctx)))
        return Value();
    Value planned = TRY(public_plan_arguments(evaluator, args, locals, enclosing, ctx, fuel));
    if (planned.is_nil())
        return Value();
    Value plans = planned.car();
    if (TRY(public_plan_quoted_atom(plans.car())).is_nil() && TRY(public_plan_quoted_atom(plans.cdr().car())).is_nil())
        return Value();
    return Value::pair(Value::pair(lit_prim(constant(sym::id)), plans), planned.cdr());
}

Result<Value> public_plan_do_with_literal_tail(Evaluator& evaluator, Value const& args, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel, Value const& tail)
{
    if (!has_pair_type(args) || !has_pair_type(TRY(cdr(args))) || !TRY(cdr(TRY(cdr(args)))).is_nil())
        return Value();
    Value literal = TRY(car(TRY(cdr(args))));
    if (!is_atom(literal) || !is_literal_atom(literal))
        return Value();
    if (TRY(public_plan_expansion_holds(evaluator, "do", args, locals, ctx)).is_nil())
        return Value();
    Value expression = TRY(car(args));
    Value planned;
    if (!tail.is_nil() && has_pair_type(expression) && is_symbol(TRY(car(expression)), sym::nof)
        && !TRY(public_plan_current_library_binding(evaluator, constant(sym::nof), ctx)).is_nil())
        planned = TRY(public_plan_repeat(evaluator, TRY(cdr(expression)), locals, enclosing, ctx, fuel, constant(sym::t)));
    if (planned.is_nil())
        planned = TRY(public_plan_form(evaluator, expression, locals, enclosing, ctx, fuel, Value()));
    if (planned.is_nil())
        return Value();
    // ((vorl-closure (vorl-compiled-discard) (quote LIT)) E')
    Value discard = Value::list({ constant(sym::vorl_closure), Value::list({ constant(sym::vorl_compiled_discard) }),
        Value::list({ constant(sym::quote), literal }) });
    return Value::pair(Value::list({ std::move(discard), planned.car() }), planned.cdr());
}

Result<Value> public_plan_library_functions(
    Evaluator& evaluator, Value const& names, Value const& globe, Value const& libfns, Value const& lookup)
{
    for (Value rest = names; !rest.is_nil(); rest = TRY(cdr(rest))) {
        Value name = TRY(car(rest));
        Value current = TRY(public_plan_cell(evaluator, name, globe, lookup));
        Value entry = TRY(public_plan_cell(evaluator, name, libfns, lookup));
        if (current.is_nil() || entry.is_nil())
            return Value();
        if (public_plan_same_syntax(TRY(car(TRY(cdr(entry)))), TRY(cdr(current))).is_nil())
            return Value();
    }
    return constant(sym::t);
}

Result<bool> public_plan_library_dependencies(Evaluator& evaluator, Value const& name, Value const& ctx)
{
    if (!name.is_symbol())
        return false;
    Value globe = TRY(context_globe(ctx));
    return host::library_function_holds(evaluator, name.symbol_text(), globe);
}

Result<Value> public_plan_get_arguments(Evaluator& evaluator, Value const& args, Value const& ctx)
{
    Value after_key = TRY(cdr(args));
    if (!has_pair_type(after_key))
        return Value();
    Value after_list = TRY(cdr(after_key));
    if (after_list.is_nil()) {
        // (get K KVS): the comparison is the library's =, which on an atom
        // key is id.
        Value key = TRY(car(args));
        if (!has_pair_type(key) || !is_symbol(TRY(car(key)), sym::quote) || !is_atom(TRY(car(TRY(cdr(key))))))
            return Value();
        return TRY(library_equality(evaluator, ctx)) ? args : Value();
    }
    if (!TRY(cdr(after_list)).is_nil())
        return Value();
    // (get K KVS id): the comparison must plan to the quoted primitive id.
    Value comparison = TRY(car(after_list));
    Value quoted_id = Value::list({ constant(sym::quote), lit_prim(constant(sym::id)) });
    if (public_plan_same_syntax(quoted_id, comparison).is_nil())
        return Value();
    Value id = TRY(host::global_value(evaluator, "id"));
    return Value::list({ TRY(car(args)), TRY(car(after_key)), Value::list({ constant(sym::quote), id }) });
}

Result<Value> public_plan_library_call(Evaluator& evaluator, Value const& value, Value const& args, Value const& ctx)
{
    Value globe = TRY(context_globe(ctx));
    Value libfns = TRY(context_libfns(ctx));
    Value lookup = TRY(context_lookup_fuel(ctx));
    for (Value const& name : direct_functions()) {
        Value cell = TRY(public_plan_cell(evaluator, name, globe, lookup));
        if (cell.is_nil() || !value::identical(TRY(cdr(cell)), value))
            continue;
        // The first function that is the operator decides.
        Value entry = TRY(public_plan_cell(evaluator, name, libfns, lookup));
        if (entry.is_nil())
            return Value();
        // The host closure reads as the definition, and everything the
        // definition reaches is still the library's.
        if (TRY(public_plan_library_functions(evaluator, Value::list({ name }), globe, libfns, lookup)).is_nil())
            return Value();
        if (!TRY(public_plan_library_dependencies(evaluator, name, ctx)))
            return Value();
        Value closure = TRY(car(TRY(cdr(TRY(cdr(entry))))));
        if (!is_symbol(name, sym::get))
            return Value::pair(closure, args);
        if (TRY(context_guard(ctx)).is_nil())
            return Value();
        Value rewritten = TRY(public_plan_get_arguments(evaluator, args, ctx));
        if (rewritten.is_nil())
            return Value();
        return Value::pair(closure, rewritten);
    }
    return Value();
}

Result<Value> public_plan_map(Evaluator& evaluator, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel)
{
    if (!has_pair_type(args) || !has_pair_type(TRY(cdr(args))))
        return Value();
    if (!TRY(library_some(evaluator, ctx)))
        return Value();
    Value function = TRY(car(args));
    Value lists = TRY(cdr(args));
    Value callback = TRY(public_plan_callback(evaluator, function, lists, locals, enclosing, ctx, fuel));
    if (callback.is_nil())
        callback = TRY(public_plan_named_callback(evaluator, function, lists, locals, enclosing, ctx, fuel));
    if (callback.is_nil())
        return Value();
    Value planned = TRY(public_plan_arguments(evaluator, lists, locals, enclosing, ctx, callback.cdr()));
    if (planned.is_nil())
        return Value();
    Value map = TRY(host::global_value(evaluator, "vorl/compiled-map"));
    Value call = Value::list({ map, callback.car(), TRY(public_plan_new_list(planned.car())) });
    return Value::pair(std::move(call), planned.cdr());
}

Result<Value> public_plan_find(Evaluator& evaluator, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel)
{
    if (!has_pair_type(args) || !has_pair_type(TRY(cdr(args))) || !TRY(cdr(TRY(cdr(args)))).is_nil())
        return Value();
    if (!TRY(library_some(evaluator, ctx)))
        return Value();
    Value arity = Value::list({ constant(sym::t) });
    Value callback = TRY(public_plan_callback(evaluator, TRY(car(args)), arity, locals, enclosing, ctx, fuel));
    if (callback.is_nil())
        return Value();
    Value items = TRY(public_plan_form(evaluator, TRY(car(TRY(cdr(args)))), locals, enclosing, ctx, callback.cdr(), Value()));
    if (items.is_nil())
        return Value();
    Value find = TRY(host::global_value(evaluator, "vorl/compiled-find"));
    return Value::pair(Value::list({ find, callback.car(), items.car() }), items.cdr());
}

Result<Value> public_plan_named_callback(Evaluator& evaluator, Value const& function, Value const& lists,
    Value const& locals, Value const& enclosing, Value const& ctx, Value const& fuel)
{
    if (!function.is_nil() && !function.is_symbol())
        return Value();
    if (!TRY(public_plan_member(function, locals)).is_nil()
        || !TRY(public_plan_form_entry(evaluator, function, ctx)).is_nil())
        return Value();
    Value params;
    if (lists.is_nil() || TRY(cdr(lists)).is_nil())
        params = Value::list({ constant(sym::vorl_callback_first) });
    else if (TRY(cdr(TRY(cdr(lists)))).is_nil())
        params = Value::list({ constant(sym::vorl_callback_first), constant(sym::vorl_callback_second) });
    else
        return Value();
    Value call = TRY(public_plan_operator(evaluator, function, params, enclosing, ctx, fuel, Value()));
    if (call.is_nil())
        return Value();
    return Value::pair(Value::list({ constant(sym::vorl_closure), params, call.car() }), call.cdr());
}


} // namespace vorl::compiled::plan
