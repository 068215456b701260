// Calls of global functions. The arguments are planned left to right, then
// the head's current value in globe decides the call: one of five primitives
// is called directly; a (lit clo nil PARAMS BODY) definition has its body
// planned inline, as a host closure that receives itself first, so that a
// call of the same function in a tail position of its body loops without a
// frame. Anything else declines.
#include "compiled/plan/planner.h"
#include "compiled/plan/shared.h"
#include "value/bel_data.h"
#include "value/parameters.h"
#include "compiled/host.h"

#include <vector>

namespace vorl::compiled::plan {

namespace {

// The nine names no planned parameter may take: the planners' own locals and
// the heads of the plan vocabulary that a scope lookup would shadow.
constexpr sym::Symbol RESERVED[] = {
    sym::vorl_compiled_self, sym::vorl_compiled_target, sym::vorl_compiled_assigned, sym::vorl_compiled_discard,
    sym::vorl_compiled_pattern, sym::vorl_compiled_subject, sym::quote, sym::vorl_branch, sym::vorl_closure,
};

bool is_reserved(Value const& name)
{
    for (sym::Symbol reserved : RESERVED) {
        if (is_symbol(name, reserved))
            return true;
    }
    return false;
}

bool is_direct_primitive(Value const& name)
{
    return is_symbol(name, sym::car) || is_symbol(name, sym::cdr) || is_symbol(name, sym::join) || is_symbol(name, sym::id) || is_symbol(name, sym::type);
}

} // namespace

// Answers (PLANS . FUEL), where each argument is planned with the fuel the previous one left. The
// pair keeps an empty argument list, (nil . FUEL), distinct from nil, which declines.
Result<Value> public_plan_arguments(Evaluator& evaluator, Value const& xs, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel)
{
    std::vector<Value> plans;
    Value rest = xs;
    Value left = fuel;
    while (!rest.is_nil()) {
        // A dotted argument list declines.
        if (is_atom(rest))
            return Value();
        // The nil passed last says that an argument is not in tail position, so a self call
        // directly inside one declines.
        Value planned = TRY(public_plan_form(evaluator, TRY(car(rest)), locals, enclosing, ctx, left, Value()));
        if (planned.is_nil())
            return Value();
        plans.push_back(planned.car());
        left = planned.cdr();
        rest = TRY(cdr(rest));
    }
    return Value::pair(Value::list(std::move(plans)), std::move(left));
}

// Turns planned elements into nested calls of join, working from the last element back because
// each call takes the rest of the list as its second argument. Elements a and b become (join a
// (join b nil)), with the primitive's literal in place of each join.
Result<Value> public_plan_new_list(Value const& xs)
{
    std::vector<Value> elements;
    for (Value rest = xs; !rest.is_nil(); rest = TRY(cdr(rest)))
        elements.push_back(TRY(car(rest)));
    Value list;
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        Value join = Value::list({ constant(sym::lit), constant(sym::prim), constant(sym::join) });
        list = Value::list({ std::move(join), std::move(*it), std::move(list) });
    }
    return list;
}

Result<Value> public_plan_operator(Evaluator& evaluator, Value const& head, Value const& args, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail)
{
    Value cell = TRY(public_plan_cell(evaluator, head, TRY(context_globe(ctx)), TRY(context_lookup_fuel(ctx))));
    if (cell.is_nil())
        return Value();
    // The cell pairs the name with its value, so the cdr is the definition that decides the call.
    Value value = TRY(cdr(cell));
    if (!value.is_pair() || !is_symbol(value.car(), sym::lit) || !has_pair_type(value.cdr()))
        return Value();
    Value kind = TRY(car(value.cdr()));
    if (is_symbol(kind, sym::prim)) {
        Value rest = TRY(cdr(value.cdr()));
        // Only an exact (lit prim NAME) is called directly. The literal becomes the head of the
        // planned call, and no fuel is spent.
        if (rest.is_pair() && rest.cdr().is_nil() && is_direct_primitive(rest.car()))
            return Value::pair(Value::pair(value, args), fuel);
    }
    if (!kind.is_symbol("clo"))
        return Value();
    // The first entry of [enclosing] is the closure whose body is being planned, so a match is a
    // call of the function to itself. This must be tested before the membership test below, which
    // would also find that closure and decline.
    Value innermost = enclosing.is_nil() ? Value() : TRY(car(enclosing));
    if (value::identical(value, innermost)) {
        if (tail.is_nil())
            return Value();
        // The first self is the head of the call and the second is its first argument, because the
        // body closure takes itself as its first parameter.
        return Value::pair(
            Value::pair(constant(sym::vorl_compiled_self), Value::pair(constant(sym::vorl_compiled_self), args)), fuel);
    }
    // A function that is being planned further out declines. If a calls b and b calls a, inlining
    // a again inside b would nest without reaching an end of its own.
    if (!TRY(public_plan_member(value, enclosing)).is_nil())
        return Value();
    Value direct = TRY(public_plan_library_call(evaluator, value, args, ctx));
    if (!direct.is_nil())
        return Value::pair(std::move(direct), fuel);
    return public_plan_closure(evaluator, value, args, enclosing, ctx, fuel);
}

// Plans a definition inline and answers (CALL . FUEL), or nil when the definition is not exactly
// (lit clo nil PARAMS BODY) or its body cannot be planned.
Result<Value> public_plan_closure(Evaluator& evaluator, Value const& closure, Value const& args, Value const& enclosing,
    Value const& ctx, Value const& fuel)
{
    Value after_kind = TRY(cdr(TRY(cdr(closure))));
    // A closure that carries an environment declines, since its body is planned with nothing but
    // its parameters in scope.
    if (!TRY(car(after_kind)).is_nil())
        return Value();
    Value from_params = TRY(cdr(after_kind));
    if (!has_pair_type(from_params))
        return Value();
    Value from_body = TRY(cdr(from_params));
    if (!has_pair_type(from_body))
        return Value();
    if (!TRY(cdr(from_body)).is_nil())
        return Value();
    Value params = TRY(car(from_params));
    Value body = TRY(car(from_body));
    // Compares the parameters with the arguments and only learns yes or no; the fuel counted there
    // is not deducted, and the body starts with all of [fuel].
    if (TRY(public_plan_parameters(params, args, Value(), fuel)).is_nil())
        return Value();
    Value inner = Value::pair(closure, enclosing);
    // The scope is PARAMS alone, without the caller's locals, because the body does not see the
    // variables of its call site. The closure now heads [inner], and the final t marks the body as
    // a tail position, so its self calls can loop.
    Value planned = TRY(public_plan_form(evaluator, body, params, inner, ctx, fuel, constant(sym::t)));
    if (planned.is_nil())
        return Value();
    // ((vorl-closure (target) (target target . ARGS)) (vorl-closure (self . PARAMS) BODY'))
    Value call_self = Value::list({ constant(sym::vorl_closure), Value::list({ constant(sym::vorl_compiled_target) }),
        Value::pair(constant(sym::vorl_compiled_target), Value::pair(constant(sym::vorl_compiled_target), args)) });
    // The added first parameter receives the target that call_self passes ahead of ARGS. For a
    // parameter x and an argument a, the target closure is called as (target target a), binding
    // self to the closure and x to a.
    Value body_closure = Value::list(
        { constant(sym::vorl_closure), Value::pair(constant(sym::vorl_compiled_self), params), planned.car() });
    return Value::pair(Value::list({ std::move(call_self), std::move(body_closure) }), planned.cdr());
}

// Plans a literal (fn PARAMS BODY) as a closure whose parameters must pair with [arity]. Unlike an
// inlined definition it gets no self parameter.
Result<Value> public_plan_callback(Evaluator& evaluator, Value const& fn, Value const& arity, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel)
{
    if (!has_pair_type(fn) || !TRY(car(fn)).is_symbol("fn"))
        return Value();
    Value from_params = TRY(cdr(fn));
    if (!has_pair_type(from_params))
        return Value();
    Value from_body = TRY(cdr(from_params));
    if (!has_pair_type(from_body) || !TRY(cdr(from_body)).is_nil())
        return Value();
    // The next four checks decline unless fn still has its library meaning here: its current
    // binding, the absence of a form entry, no local of that name, and the expansion of this very
    // form.
    if (TRY(public_plan_current_library_binding(evaluator, constant(sym::fn), ctx)).is_nil())
        return Value();
    if (!TRY(public_plan_form_entry(evaluator, constant(sym::fn), ctx)).is_nil())
        return Value();
    if (!TRY(public_plan_member(constant(sym::fn), locals)).is_nil())
        return Value();
    if (TRY(public_plan_expansion_holds(evaluator, "fn", from_params, locals, ctx)).is_nil())
        return Value();
    Value params = TRY(car(from_params));
    if (TRY(public_plan_parameters(params, arity, Value(), fuel)).is_nil())
        return Value();
    // The callback's body sees the surrounding locals as well as its own parameters, unlike the
    // body of an inlined global function.
    Value inner = TRY(public_plan_bind_locals(params, locals));
    Value body = TRY(car(from_body));
    Value planned = TRY(public_plan_form(evaluator, body, inner, enclosing, ctx, fuel, constant(sym::t)));
    if (planned.is_nil())
        return Value();
    return Value::pair(Value::list({ constant(sym::vorl_closure), params, planned.car() }), planned.cdr());
}

Result<Value> public_plan_parameters(Value const& params, Value const& arity, Value const& seen, Value const& fuel)
{
    // A plain list without a rest variable, one fuel per name.
    Value names = seen;
    Value left = fuel;
    // The callback below can only answer true or false, so an error inside it is parked here and
    // returned after the pairing, before the result is read as a plain mismatch.
    std::optional<Error> failure;
    auto fresh = [&](Value const& name, Value const&, bool rest) {
        // With two cells of fuel a third name is refused, even if the parameters and [arity] agree
        // in length.
        if (rest || left.is_nil() || is_reserved(name))
            return false;
        auto member = public_plan_member(name, names);
        if (member.is_error()) {
            failure = member.release_error();
            return false;
        }
        if (!member.value().is_nil())
            return false;
        auto more = cdr(left);
        if (more.is_error()) {
            failure = more.release_error();
            return false;
        }
        // Recording each accepted name is what makes a repeat fail: in (x x) the second x is found
        // among the names already seen.
        names = Value::pair(name, std::move(names));
        left = more.release_value();
        return true;
    };
    auto pairing = value::pair_parameters(params, arity, SIZE_MAX, fresh);
    if (failure)
        return std::move(*failure);
    return truth(pairing == value::Pairing::Paired);
}

// Puts the names in their order in front of [locals]: (x y) onto (z) gives (x y z). A name may
// already occur in [locals]; the new one then comes first.
Result<Value> public_plan_bind_locals(Value const& names, Value const& locals)
{
    std::vector<Value> elements;
    for (Value rest = names; !rest.is_nil(); rest = TRY(cdr(rest)))
        elements.push_back(TRY(car(rest)));
    return Value::list(std::move(elements), locals);
}

} // namespace vorl::compiled::plan
