// Control forms: if and let as host branches and closures, (apply or '...)
// answered now, pcase on the four type tests, and the bodies of ccc and catch
// whose first act is to leave with a constant.
#include "compiled/plan/planner.h"
#include "compiled/plan/shared.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"

namespace vorl::compiled::plan {

namespace {

// [args] holds exactly [count] elements.
bool has_length(Value const& args, size_t count)
{
    Value const* rest = &args;
    for (size_t index = 0; index < count; ++index) {
        if (!rest->is_pair())
            return false;
        rest = &rest->cdr();
    }
    return rest->is_nil();
}

Value primitive(sym::Symbol name) { return Value::list({ constant(sym::lit), constant(sym::prim), constant(name) }); }

} // namespace

Result<Value> public_plan_if(Evaluator& evaluator, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail)
{
    if (!is_pair(args))
        return Value();
    Value rest = TRY(cdr(args));
    if (!is_pair(rest))
        return Value();
    Value last = TRY(cdr(rest));
    if (!is_pair(last) || !TRY(cdr(last)).is_nil())
        return Value();
    Value test = TRY(public_plan_form(evaluator, TRY(car(args)), locals, enclosing, ctx, fuel, Value()));
    if (test.is_nil())
        return Value();
    Value then = TRY(public_plan_form(evaluator, TRY(car(rest)), locals, enclosing, ctx, test.cdr(), tail));
    if (then.is_nil())
        return Value();
    Value otherwise = TRY(public_plan_form(evaluator, TRY(car(last)), locals, enclosing, ctx, then.cdr(), tail));
    if (otherwise.is_nil())
        return Value();
    return Value::pair(
        Value::list({ constant(sym::vorl_branch), test.car(), then.car(), otherwise.car() }), otherwise.cdr());
}

Result<Value> public_plan_let(Evaluator& evaluator, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail)
{
    if (!is_pair(args))
        return Value();
    Value from_value = TRY(cdr(args));
    if (!is_pair(from_value))
        return Value();
    Value from_body = TRY(cdr(from_value));
    if (!is_pair(from_body))
        return Value();
    Value variable = TRY(car(args));
    Value names = Value::list({ variable });
    if (TRY(public_plan_parameters(names, Value::list({ constant(sym::t) }), Value(), fuel)).is_nil())
        return Value();
    Value inner = Value::pair(variable, locals);
    // The library's let is a call of a fn: fn must keep its meaning.
    if (!TRY(public_plan_member(constant(sym::fn), inner)).is_nil())
        return Value();
    if (TRY(public_plan_current_library_binding(evaluator, constant(sym::fn), ctx)).is_nil())
        return Value();
    if (!TRY(public_plan_form_entry(evaluator, constant(sym::fn), ctx)).is_nil())
        return Value();
    Value value = TRY(public_plan_form(evaluator, TRY(car(from_value)), locals, enclosing, ctx, fuel, Value()));
    if (value.is_nil())
        return Value();
    Value more = TRY(cdr(from_body));
    Value body;
    if (more.is_nil()) {
        body = TRY(public_plan_form(evaluator, TRY(car(from_body)), inner, enclosing, ctx, value.cdr(), tail));
    } else {
        if (!is_pair(more) || !TRY(cdr(more)).is_nil())
            return Value();
        body = TRY(public_plan_fresh_let_body(evaluator, args, inner, enclosing, ctx, value.cdr(), tail));
    }
    if (body.is_nil())
        return Value();
    Value closure = Value::list({ constant(sym::vorl_closure), Value::list({ variable }), body.car() });
    return Value::pair(Value::list({ std::move(closure), value.car() }), body.cdr());
}

Result<Value> public_plan_apply_or(Evaluator& evaluator, Value const& args, Value const& ctx, Value const& fuel)
{
    if (!is_pair(args) || !TRY(car(args)).is_symbol("or"))
        return Value();
    Value rest = TRY(cdr(args));
    if (!is_pair(rest) || !TRY(cdr(rest)).is_nil())
        return Value();
    if (TRY(public_plan_current_library_binding(evaluator, constant(sym::or_), ctx)).is_nil())
        return Value();
    if (!TRY(public_plan_form_entry(evaluator, constant(sym::apply), ctx)).is_nil())
        return Value();
    if (!TRY(public_plan_form_entry(evaluator, constant(sym::or_), ctx)).is_nil())
        return Value();
    for (sym::Symbol name : { sym::quote, sym::if_, sym::fn }) {
        if (!TRY(public_plan_public_form(evaluator, constant(name), ctx)).is_nil())
            return Value();
    }
    Value quoted = TRY(car(rest));
    if (!is_pair(quoted) || !TRY(car(quoted)).is_symbol("quote"))
        return Value();
    Value operand = TRY(cdr(quoted));
    if (!is_pair(operand) || !TRY(cdr(operand)).is_nil())
        return Value();
    Value list = TRY(car(operand));
    if (public_plan_proper_list(list, fuel).is_nil())
        return Value();
    return public_plan_quote(TRY(public_plan_first_true(list)), TRY(cdr(fuel)));
}

Result<Value> public_plan_pcase(Evaluator& evaluator, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail)
{
    if (!is_pair(args))
        return Value();
    Value branches = TRY(cdr(args));
    if (!is_pair(branches) || !is_pair(TRY(cdr(branches))))
        return Value();
    Value subject = TRY(public_plan_form(evaluator, TRY(car(args)), locals, enclosing, ctx, fuel, Value()));
    if (subject.is_nil())
        return Value();
    Value tests = TRY(public_plan_pcase_branches(
        evaluator, branches, constant(sym::vorl_compiled_subject), locals, enclosing, ctx, subject.cdr(), tail));
    if (tests.is_nil())
        return Value();
    Value closure = Value::list(
        { constant(sym::vorl_closure), Value::list({ constant(sym::vorl_compiled_subject) }), tests.car() });
    return Value::pair(Value::list({ std::move(closure), subject.car() }), tests.cdr());
}

Result<Value> public_plan_pcase_test(
    Evaluator& evaluator, Value const& pattern, Value const& subject, Value const& locals, Value const& ctx)
{
    if (!(is(pattern, sym::symbol) || is(pattern, sym::char_) || is(pattern, sym::stream) || is(pattern, sym::number)))
        return Value();
    if (!TRY(public_plan_member(pattern, locals)).is_nil())
        return Value();
    if (!TRY(public_plan_form_entry(evaluator, pattern, ctx)).is_nil())
        return Value();
    if (TRY(public_plan_current_library_binding(evaluator, pattern, ctx)).is_nil())
        return Value();
    if (is(pattern, sym::number)) {
        Value const* shape = evaluator.globals().find("vorl/number-shape");
        if (!shape)
            return Error("unbound symbol: vorl/number-shape");
        return Value::list({ *shape, subject });
    }
    Value type = Value::list({ primitive(sym::type), subject });
    return Value::list({ primitive(sym::id), std::move(type), Value::list({ constant(sym::quote), pattern }) });
}

Result<Value> public_plan_pcase_branches(Evaluator& evaluator, Value const& branches, Value const& subject,
    Value const& locals, Value const& enclosing, Value const& ctx, Value const& fuel, Value const& tail)
{
    if (fuel.is_nil())
        return Value();
    Value left = TRY(cdr(fuel));
    if (branches.is_nil())
        return public_plan_quote(Value(), left);
    if (is_atom(branches))
        return Value();
    Value rest = TRY(cdr(branches));
    if (rest.is_nil())
        return public_plan_form(evaluator, TRY(car(branches)), locals, enclosing, ctx, left, tail);
    if (!is_pair(rest))
        return Value();
    Value test = TRY(public_plan_pcase_test(evaluator, TRY(car(branches)), subject, locals, ctx));
    if (test.is_nil())
        return Value();
    Value expression = TRY(public_plan_form(evaluator, TRY(car(rest)), locals, enclosing, ctx, left, tail));
    if (expression.is_nil())
        return Value();
    Value others = TRY(
        public_plan_pcase_branches(evaluator, TRY(cdr(rest)), subject, locals, enclosing, ctx, expression.cdr(), tail));
    if (others.is_nil())
        return Value();
    return Value::pair(
        Value::list({ constant(sym::vorl_branch), std::move(test), expression.car(), others.car() }), others.cdr());
}

Result<Value> public_plan_ccc_body(
    Evaluator& evaluator, Value const& body, Value const& k, Value const& ctx, Value const& fuel)
{
    if (body.is_pair() && body.car().is_symbol("dyn")
        && !TRY(public_plan_builtin_form(evaluator, constant(sym::dyn), ctx)).is_nil()) {
        Value binding = TRY(cdr(body));
        if (!has_length(binding, 3))
            return Value();
        Value name = binding.car();
        Value bound = binding.cdr().car();
        if (!value::identical(bound, k))
            return Value();
        if (!(name.is_nil() || name.is_symbol()) || is_literal_atom(name))
            return Value();
        return public_plan_continuation_exit(evaluator, binding.cdr().cdr().car(), name, ctx, fuel);
    }
    return public_plan_continuation_exit(evaluator, body, k, ctx, fuel);
}

Result<Value> public_plan_exit_value(Evaluator& evaluator, Value const& value, Value const& ctx, Value const& fuel)
{
    if (is_atom(value)) {
        if (!is_literal_atom(value))
            return Value();
    } else {
        Value head = TRY(car(value));
        if (!is(head, sym::quote) && !is(head, sym::lit))
            return Value();
    }
    return public_plan_form(evaluator, value, Value(), Value(), ctx, fuel, Value());
}

Result<Value> public_plan_continuation_exit(
    Evaluator& evaluator, Value const& body, Value const& name, Value const& ctx, Value const& fuel)
{
    Value form = body;
    Value left = fuel;
    while (true) {
        if (!is_pair(form))
            return Value();
        Value head = TRY(car(form));
        Value args = TRY(cdr(form));
        if (value::identical(head, name) && is_pair(args) && TRY(cdr(args)).is_nil()
            && TRY(public_plan_form_entry(evaluator, name, ctx)).is_nil())
            return public_plan_exit_value(evaluator, TRY(car(args)), ctx, TRY(cdr(left)));
        if (!head.is_symbol("do"))
            return Value();
        if (!is_pair(args))
            return Value();
        if (TRY(public_plan_current_library_binding(evaluator, head, ctx)).is_nil())
            return Value();
        if (!TRY(public_plan_form_entry(evaluator, head, ctx)).is_nil())
            return Value();
        if (public_plan_proper_list(args, left).is_nil())
            return Value();
        form = TRY(car(args));
        left = TRY(cdr(left));
        if (left.is_nil())
            return Value();
    }
}

} // namespace vorl::compiled::plan
