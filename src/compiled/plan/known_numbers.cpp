// Planners of calls whose numbers are known when the plan is made: nof with a
// whole-number count (and a random body of rand on a whole bound), and the
// real-number operators + and / and the orders <, >, <= and >= on
// non-negative rational literals. The plans call library functions of the
// compiled number library, read from the host globals now and placed in the
// plan as values. A count or literal is accepted only within the plan fuel
// the planner was given, which bounds it without spending it.
#include "compiled/plan/planner.h"
#include "compiled/plan/shared.h"
#include "value/bel_data.h"
#include "value/syntax.h"
#include "compiled/host.h"

namespace vorl::compiled::plan {

namespace {

// (A B) as (A . (B . nil)) with nothing after: ARGS of a two-operand call.
Result<bool> two_forms(Value const& args)
{
    // The order of the tests matters: each cdr is taken only after the pair before it is
    // confirmed.
    return has_pair_type(args) && has_pair_type(TRY(cdr(args))) && TRY(cdr(TRY(cdr(args)))).is_nil();
}

// (+ N D): a ratio part with sign + built from the constant symbols.
Value plus_part(Value n, Value d) { return Value::list({ constant(sym::plus), std::move(n), std::move(d) }); }

// Builds the one accepted spelling of a whole number, N over one with a zero imaginary part. For 2
// that is (lit num (+ (t t) (t)) (+ nil (t))).
Value whole_literal(Value n)
{
    Value one = Value::list({ constant(sym::t) });
    return Value::list({ constant(sym::lit), constant(sym::num), plus_part(std::move(n), one),
        plus_part(Value(), one) });
}

// (lit num ...): the first two elements of [v] are lit and num.
Result<bool> number_head(Value const& v)
{
    // Nothing after the first two elements is examined, so callers must still check the parts they
    // take out.
    if (!has_pair_type(v) || !is_symbol(TRY(car(v)), sym::lit))
        return false;
    Value rest = TRY(cdr(v));
    return has_pair_type(rest) && is_symbol(TRY(car(rest)), sym::num);
}

} // namespace

// Answers t when x is a list of t no longer than limit. The two lists are walked together, so (t
// t) passes against two units and declines against one; zero, which is nil, passes against an
// empty limit.
Value public_plan_unary(Value const& x, Value const& limit)
{
    Value const* rest = &x;
    Value const* left = &limit;
    while (!rest->is_nil()) {
        if (!rest->is_pair() || !left->is_pair() || !is_symbol(rest->car(), sym::t))
            return Value();
        rest = &rest->cdr();
        left = &left->cdr();
    }
    return constant(sym::t);
}

// The count comes back inside a list because zero is nil: 0 gives (nil) and 3 gives ((t t t)),
// while a plain nil means the value was declined.
Result<Value> public_plan_whole_value(Value const& v, Value const& limit)
{
    if (!TRY(number_head(v)))
        return Value();
    Value real = TRY(car(TRY(cdr(TRY(cdr(v))))));
    Value n = TRY(car(TRY(cdr(real))));
    if (public_plan_unary(n, limit).is_nil())
        return Value();
    // Rebuilding the literal from n alone and comparing it with v covers all the parts not read
    // above. A minus sign, a denominator other than one, a nonzero imaginary part or extra
    // elements make the two differ, so 4/2 left unreduced declines.
    if (public_plan_same_syntax(v, whole_literal(n)).is_nil())
        return Value();
    return Value::list({ n });
}

// Takes a planner's result as it stands, nil included, so callers can pass on a failed plan and
// test once.
Result<Value> public_plan_known_whole(Value const& result, Value const& limit)
{
    if (result.is_nil())
        return Value();
    Value plan = TRY(car(result));
    if (!has_pair_type(plan) || !is_symbol(TRY(car(plan)), sym::quote))
        return Value();
    return public_plan_whole_value(TRY(car(TRY(cdr(plan)))), limit);
}

Result<Value> public_plan_repeat(Evaluator& evaluator, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail)
{
    if (!TRY(two_forms(args)))
        return Value();
    if (TRY(public_plan_expansion_holds(evaluator, "nof", args, locals, ctx)).is_nil())
        return Value();
    Value count = TRY(public_plan_form(evaluator, TRY(car(args)), locals, enclosing, ctx, fuel, Value()));
    Value known = TRY(public_plan_known_whole(count, fuel));
    if (known.is_nil())
        return Value();
    Value expression = TRY(car(TRY(cdr(args))));
    // Both attempts start from the fuel left by the count, so a declined random body costs
    // nothing. The random form is tried only when tail is set; otherwise the body is planned in
    // the general way.
    Value body;
    if (!tail.is_nil())
        body = TRY(public_plan_repeat_random(evaluator, expression, locals, enclosing, ctx, count.cdr()));
    if (body.is_nil())
        body = TRY(public_plan_form(evaluator, expression, locals, enclosing, ctx, count.cdr(), Value()));
    if (body.is_nil())
        return Value();
    Value repeat = TRY(host::global_value(evaluator, "vorl/repeat-compiled-body"));
    // The body is wrapped in a closure without parameters so that the repeat function can run it
    // once per count; as a bare argument it would be evaluated once, before the call.
    Value closure = Value::list({ constant(sym::vorl_closure), Value(), body.car() });
    return Value::pair(Value::list({ repeat, quoted(known.car()), std::move(closure) }), body.cdr());
}

Result<Value> public_plan_repeat_random(
    Evaluator& evaluator, Value const& expression, Value const& locals, Value const& enclosing, Value const& ctx, Value const& fuel)
{
    if (!has_pair_type(expression) || !is_symbol(TRY(car(expression)), sym::rand))
        return Value();
    Value args = TRY(cdr(expression));
    if (!has_pair_type(args) || !TRY(cdr(args)).is_nil())
        return Value();
    Value rand = constant(sym::rand);
    if (!TRY(public_plan_member(rand, locals)).is_nil())
        return Value();
    if (TRY(public_plan_current_library_binding(evaluator, rand, ctx)).is_nil())
        return Value();
    Value bound = TRY(public_plan_form(evaluator, TRY(car(args)), locals, enclosing, ctx, fuel, Value()));
    Value known = TRY(public_plan_known_whole(bound, fuel));
    // A bound of zero is known but has nil as its count, so it needs its own test; (rand 0) is
    // left to the general planner.
    if (known.is_nil() || known.car().is_nil())
        return Value();
    Value sample = TRY(host::global_value(evaluator, "vorl/sample-known-whole"));
    return Value::pair(Value::list({ sample, quoted(known.car()) }), bound.cdr());
}

// Accepts a ratio whose numerator and denominator each fit within limit, such as 3/4 as (lit num
// (+ (t t t) (t t t t)) (+ nil (t))). The ratio need not be in lowest terms.
Result<Value> public_plan_real_value(Value const& v, Value const& limit)
{
    if (!TRY(number_head(v)))
        return Value();
    Value real = TRY(car(TRY(cdr(TRY(cdr(v))))));
    Value n = TRY(car(TRY(cdr(real))));
    Value d = TRY(car(TRY(cdr(TRY(cdr(real))))));
    // public_plan_unary accepts nil as zero, so a zero denominator has to be refused separately.
    if (d.is_nil())
        return Value();
    if (public_plan_unary(n, limit).is_nil() || public_plan_unary(d, limit).is_nil())
        return Value();
    Value built = Value::list({ constant(sym::lit), constant(sym::num), plus_part(n, d),
        plus_part(Value(), Value::list({ constant(sym::t) })) });
    return public_plan_same_syntax(v, built);
}

// Returns the operand's plan and remaining fuel unchanged if the plan is sure to give a suitable
// number, and nil otherwise.
Result<Value> public_plan_real_operand(Evaluator& evaluator, Value const& expression, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel)
{
    Value planned = TRY(public_plan_form(evaluator, expression, locals, enclosing, ctx, fuel, Value()));
    if (planned.is_nil())
        return Value();
    Value plan = planned.car();
    if (!has_pair_type(plan))
        return Value();
    // A nested sum or quotient is recognised by the function value that
    // public_plan_real_arithmetic puts at the head of its call. In (+ (/ 1 2) 3) the inner plan
    // passes this way and the 3 passes as a literal. A nested order call has a different head and
    // declines.
    Value operation = TRY(host::global_value(evaluator, "vorl/compiled-real-operation"));
    Value head = TRY(car(plan));
    if (value::identical(head, operation))
        return planned;
    if (is_symbol(head, sym::quote) && !TRY(public_plan_real_value(TRY(car(TRY(cdr(plan)))), fuel)).is_nil())
        return planned;
    return Value();
}

Result<Value> public_plan_real_arithmetic(Evaluator& evaluator, Value const& op, Value const& args, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel)
{
    if (!TRY(two_forms(args)))
        return Value();
    Value left = TRY(public_plan_real_operand(evaluator, TRY(car(args)), locals, enclosing, ctx, fuel));
    if (left.is_nil())
        return Value();
    // The right operand is planned with what the left one did not spend, and the final result
    // carries what remains after both.
    Value right = TRY(public_plan_real_operand(evaluator, TRY(car(TRY(cdr(args)))), locals, enclosing, ctx, left.cdr()));
    if (right.is_nil())
        return Value();
    // Any op other than + and / goes to the order function, so the caller must pass only the
    // operators this planner is meant for.
    bool operation = value::identical(op, constant(sym::plus)) || value::identical(op, constant(sym::slash));
    Value function = TRY(host::global_value(evaluator, operation ? "vorl/compiled-real-operation" : "vorl/compiled-real-order"));
    // The call carries the context's lookup fuel as its last argument, not the plan fuel being
    // threaded through the operands.
    Value budget = TRY(context_lookup_fuel(ctx));
    Value call = Value::list({ function, quoted(op), left.car(), right.car(), quoted(budget) });
    return Value::pair(std::move(call), right.cdr());
}

} // namespace vorl::compiled::plan
