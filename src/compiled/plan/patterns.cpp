// Destructuring let: (let PAT VALUE BODY) with a list pattern, which the
// library reads as ((fn (PAT) BODY) VALUE). The plan evaluates VALUE once,
// binds it to vorl-compiled-pattern and runs the binding code that the Bel
// function host-pattern-bind builds now, ending in the body's plan. The body
// is planned once, with the pattern's names as its newest locals.
#include "compiled/plan/planner.h"
#include "compiled/plan/shared.h"
#include "value/bel_data.h"
#include "compiled/host.h"

namespace vorl::compiled::plan {

namespace {

// A pattern that binds one of these names, or a scope where one is a local,
// declines to the Bel-level evaluator. The binding code itself calls its
// primitives as (lit prim NAME) values and branches with vorl-branch, so no
// local, wherever it is bound, changes what it does: an inlined body runs in
// its caller's scope, whose locals the planner of that body does not see.
constexpr sym::Symbol HOST_PATTERN_NAMES[] = { sym::if_, sym::id, sym::type, sym::car, sym::cdr, sym::err };

} // namespace

Result<Value> public_plan_pattern_let(Evaluator& evaluator, Value const& args, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel, Value const& tail)
{
    if (!has_pair_type(args))
        return Value();
    Value pattern = TRY(car(args));
    Value from_value = TRY(cdr(args));
    if (!has_pair_type(pattern) || !has_pair_type(from_value))
        return Value();
    Value from_body = TRY(cdr(from_value));
    if (!has_pair_type(from_body) || !TRY(cdr(from_body)).is_nil())
        return Value();
    Value fn = constant(sym::fn);
    if (TRY(public_plan_current_library_binding(evaluator, fn, ctx)).is_nil())
        return Value();
    if (!TRY(public_plan_form_entry(evaluator, fn, ctx)).is_nil())
        return Value();
    if (!TRY(public_plan_member(fn, locals)).is_nil())
        return Value();

    Value names = TRY(public_plan_pattern_names(pattern, Value(), fuel));
    if (names.is_nil())
        return Value();
    if (TRY(public_plan_host_pattern_scope(names.car())).is_nil()
        || TRY(public_plan_host_pattern_scope(locals)).is_nil())
        return Value();
    Value inner = TRY(public_plan_bind_locals(names.car(), locals));
    if (TRY(public_plan_expansion_holds(evaluator, "let", args, inner, ctx)).is_nil())
        return Value();
    Value value = TRY(public_plan_form(evaluator, TRY(car(from_value)), locals, enclosing, ctx, names.cdr(), Value()));
    if (value.is_nil())
        return Value();
    Value body = TRY(public_plan_form(evaluator, TRY(car(from_body)), inner, enclosing, ctx, value.cdr(), tail));
    if (body.is_nil())
        return Value();

    Value subject = constant(sym::vorl_compiled_pattern);
    Value code = TRY(host::runtime_call(evaluator, "host-pattern-bind", { pattern, subject, body.car() }));
    Value closure = Value::list({ constant(sym::vorl_closure), Value::list({ subject }), std::move(code) });
    return Value::pair(Value::list({ std::move(closure), value.car() }), body.cdr());
}

Result<Value> public_plan_pattern_names(Value const& pattern, Value const& names, Value const& fuel)
{
    // The tail of each list iteratively, each element recursively; every
    // node of the pattern costs one unit, the nil ending a list included.
    Value rest = pattern;
    Value found = names;
    Value left = fuel;
    while (true) {
        if (left.is_nil())
            return Value();
        if (rest.is_nil())
            return Value::pair(found, TRY(cdr(left)));
        if (is_atom(rest))
            break;
        Value element = TRY(public_plan_pattern_names(TRY(car(rest)), found, TRY(cdr(left))));
        if (element.is_nil())
            return Value();
        found = element.car();
        left = element.cdr();
        rest = TRY(cdr(rest));
    }
    if (TRY(public_plan_parameters(Value::list({ rest }), Value::list({ constant(sym::t) }), found, left)).is_nil())
        return Value();
    return Value::pair(Value::pair(rest, found), TRY(cdr(left)));
}

Result<Value> public_plan_host_pattern_scope(Value const& names)
{
    for (Value rest = names; !rest.is_nil(); rest = TRY(cdr(rest))) {
        Value name = TRY(car(rest));
        for (sym::Symbol reserved : HOST_PATTERN_NAMES) {
            if (value::identical(name, constant(reserved)))
                return Value();
        }
    }
    return constant(sym::t);
}

} // namespace vorl::compiled::plan
