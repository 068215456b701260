// The step functions of the Bel-level evaluator. Each does the one dispatch of
// its Bel definition and answers the next call as an Apply step of a global
// (or of a handler or future found in the data), so the evaluator's loop runs
// on the machine without frames and each next call meets its own native entry.
// Cases that need a new closure or another thread's turn decline to the
// definition.
#include "support/messages.h"
#include "value/pair.h"
#include "compiled/core/reference_evaluator.h"
#include "compiled/core/expansion.h"
#include "compiled/core/list_core.h"
#include "compiled/fields.h"
#include "value/symbols.h"
#include "value/bel_data.h"
#include "value/parameters.h"
#include "value/stack_marks.h"
#include "compiled/host.h"
#include "machine/primitives/primitives.h"

#include <optional>

namespace vorl::compiled::core {

namespace {

// The globals the step functions continue with: X(IDENTIFIER, TEXT).
#define VORL_STEP_GLOBALS(X) \
    X(mev, "mev") \
    X(vref, "vref") \
    X(sigerr, "sigerr") \
    X(forms, "forms") \
    X(evcall, "evcall") \
    X(sched, "sched") \
    X(ev, "ev") \
    X(bootstrap_primitives, "bootstrap-primitives") \
    X(vorl_primitive_arities, "vorl/primitive-arities") \
    X(applyf, "applyf") \
    X(vorl_apply_checked, "vorl/apply-checked") \
    X(vorl_apply_bound, "vorl/apply-bound") \
    X(vorl_apply_in_place, "vorl/apply-in-place") \
    X(vorl_apply_literal, "vorl/apply-literal") \
    X(vorl_evcall_operator, "vorl/evcall-operator") \
    X(vorl_macro_site, "vorl/macro-site") \
    X(vorl_call_with_values, "vorl/call-with-values") \
    X(vorl_if_test, "vorl/if-test")

enum class Global : uint8_t {
#define VORL_STEP_GLOBAL_ID(identifier, text) identifier,
    VORL_STEP_GLOBALS(VORL_STEP_GLOBAL_ID)
#undef VORL_STEP_GLOBAL_ID
};

// The global [which], read at the call without the cache, by a name made once
// per thread so that no lookup hashes its text.
Result<Value> global(Evaluator& evaluator, Global which)
{
    thread_local Ref<Name> const names[] = {
#define VORL_STEP_GLOBAL_NAME(identifier, text) Name::make(text),
        VORL_STEP_GLOBALS(VORL_STEP_GLOBAL_NAME)
#undef VORL_STEP_GLOBAL_NAME
    };
    Name const& name = *names[static_cast<size_t>(which)];
    if (Value const* value = host::find_global(evaluator, name))
        return *value;
    return host::global_value(evaluator, name); // its unbound-symbol failure
}

#undef VORL_STEP_GLOBALS

// A step to continue with, or none to decline.
using Answer = Result<std::optional<Step>>;

// The answer that declines: the Bel definition runs the step.
Answer decline() { return std::optional<Step>(); }

std::optional<Step> apply(Value function, ArgumentVector arguments)
{
    return Step::applying(std::move(function), std::move(arguments));
}

NativeOutcome outcome(Answer answer)
{
    if (answer.is_error())
        return NativeOutcome::failure(answer.release_error().message);
    auto step = answer.release_value();
    if (!step)
        return NativeOutcome::decline();
    return NativeOutcome::next(std::move(*step));
}

Answer ev_step(Evaluator& evaluator, Value const& stack, Value const& r, Value const& m)
{
    // The top entry (e a) and the rest of the stack.
    Value top = TRY(value::pair_field(stack, true));
    Value e = TRY(value::pair_field(top, true));
    Value a = TRY(value::pair_field(TRY(value::pair_field(top, false)), true));
    Value s = TRY(value::pair_field(stack, false));
    Value const one[] = { e };
    // A literal evaluates to itself.
    if (TRY(literal(evaluator, one)).is_true())
        return apply(TRY(global(evaluator, Global::mev)), { std::move(s), Value::pair(e, r), m });
    // A variable.
    if (TRY(variable(evaluator, one)).is_true())
        return apply(TRY(global(evaluator, Global::vref)), { std::move(e), std::move(a), std::move(s), r, m });
    // An improper list is malformed.
    if (TRY(proper(evaluator, one)).is_nil())
        return apply(TRY(global(evaluator, Global::sigerr)), { constant(sym::malformed), std::move(s), r, m });
    // A special form, found by the identity of its head.
    Value head = TRY(value::pair_field(e, true));
    Value cell = TRY(bootstrap_global_cell(head, TRY(global(evaluator, Global::forms))));
    if (cell.is_true())
        return apply(TRY(value::pair_field(cell, false)), { TRY(value::pair_field(e, false)), std::move(a), std::move(s), r, m });
    // An ordinary call.
    return apply(TRY(global(evaluator, Global::evcall)), { std::move(e), std::move(a), std::move(s), r, m });
}

Answer mev_step(Evaluator& evaluator, Value const& s, Value const& r, Value const& machine)
{
    Value p = TRY(value::pair_field(machine, true));
    Value g = TRY(value::pair_field(TRY(value::pair_field(machine, false)), true));
    if (s.is_nil()) {
        if (p.is_nil())
            return std::optional<Step>(Step::returning(TRY(value::pair_field(r, true))));
        return apply(TRY(global(evaluator, Global::sched)), { std::move(p), std::move(g) });
    }
    if (p.is_nil())
        return apply(TRY(global(evaluator, Global::ev)), { s, r, Value::list({ Value(), std::move(g) }) });
    // Other threads are waiting: the definition decides whose turn it is.
    return decline();
}

Answer evmark_step(Evaluator& evaluator, Value const& e, Value const& s, Value const& r, Value const& m)
{
    using value::stack_mark::Kind;
    switch (value::stack_mark::kind_of(TRY(value::pair_field(e, true)))) {
    case Kind::fut:
        return apply(TRY(value::pair_field(TRY(value::pair_field(e, false)), true)), { s, r, m });
    case Kind::bind:
        return apply(TRY(global(evaluator, Global::mev)), { s, r, m });
    case Kind::loc:
        return apply(TRY(global(evaluator, Global::sigerr)), { constant(sym::unfindable), s, r, m });
    case Kind::prot:
        return decline(); // needs a new continuation closure
    case Kind::unknown:
        break;
    }
    return apply(TRY(global(evaluator, Global::sigerr)), { constant(sym::unknown_mark), s, r, m });
}

// A call of the primitive vorl/fast-library.
Result<Value> fast_library(Evaluator& evaluator, std::initializer_list<Value> arguments)
{
    return machine::primitive_fast_library(evaluator, std::span<Value const>(arguments.begin(), arguments.size()));
}

Answer signal(Evaluator& evaluator, Value message, Value const& s, Value const& r, Value const& m)
{
    return apply(TRY(global(evaluator, Global::sigerr)), { std::move(message), s, r, m });
}

// Values that the type primitive calls pairs but car cannot take apart: the
// definitions then fail, so the native steps decline on them.
bool host_object(Value const& value) { return value.is_closure() || value.is_primitive(); }

// vorl/overargs over the arity groups: whether [args] is longer than the
// number of groups after the one that names [name].
Result<bool> overargs(Value const& name, Value const& args, Value groups)
{
    while (!groups.is_nil()) {
        Value names = TRY(car(groups));
        bool named = false;
        while (!names.is_nil()) {
            if (value::identical(TRY(car(names)), name)) {
                named = true;
                break;
            }
            names = TRY(cdr(names));
        }
        if (named) {
            // vorl/longer
            Value xs = args;
            Value ys = TRY(cdr(groups));
            for (;;) {
                if (xs.is_nil())
                    return false;
                if (ys.is_nil())
                    return true;
                xs = TRY(cdr(xs));
                ys = TRY(cdr(ys));
            }
        }
        groups = TRY(cdr(groups));
    }
    return false;
}

// applyprim, vorl/apply-primitive and vorl/primitive-answer.
Answer applyprim_step(Evaluator& evaluator, Value const& f, Value const& args, Value const& s, Value const& r, Value const& m)
{
    Value name = TRY(car(TRY(cdr(TRY(cdr(f))))));
    Value cell = TRY(bootstrap_global_cell(name, TRY(global(evaluator, Global::bootstrap_primitives))));
    if (cell.is_nil())
        return signal(evaluator, constant(sym::unknown_prim), s, r, m);
    bool over = false;
    if (!args.is_nil()) {
        if (!TRY(cdr(args)).is_nil())
            over = TRY(overargs(name, args, TRY(global(evaluator, Global::vorl_primitive_arities))));
        else
            over = name.is_symbol("coin");
    }
    if (over)
        return signal(evaluator, constant(sym::overargs), s, r, m);
    Value const call[] = { TRY(cdr(cell)), args };
    Value result = TRY(machine::call_primitive(Primitive::vorl_primitive_result, evaluator, call));
    Value value = TRY(car(TRY(cdr(result))));
    if (TRY(car(result)).is_true())
        return apply(TRY(global(evaluator, Global::mev)), { s, Value::pair(std::move(value), r), m });
    return signal(evaluator, std::move(value), s, r, m);
}

// vorl/apply-closure with the guarded library call's answer [fast], then
// vorl/apply-checked and applyclo while the host binds the parameters.
Answer closure_step(Evaluator& evaluator, Value const& f, Value const& fast, Value const& args, Value const& a, Value const& s, Value const& r, Value const& m)
{
    if (!fast.is_nil()) {
        // vorl/fast-result
        Value more = TRY(cdr(fast));
        if (more.is_nil())
            return apply(TRY(global(evaluator, Global::mev)), { s, Value::pair(TRY(car(fast)), r), m });
        Value function = TRY(car(fast));
        if (function.is_nil())
            return signal(evaluator, TRY(car(more)), s, r, m);
        return apply(TRY(global(evaluator, Global::applyf)), { std::move(function), TRY(car(more)), a, s, r, m });
    }
    Value rest = TRY(cdr(TRY(cdr(f))));
    Value env = TRY(car(rest));
    rest = TRY(cdr(rest));
    Value parms = TRY(car(rest));
    Value body = TRY(car(TRY(cdr(rest))));
    if (TRY(fast_library(evaluator, { constant(sym::closure_ok), env, parms })).is_nil())
        return apply(TRY(global(evaluator, Global::vorl_apply_checked)), { std::move(env), std::move(parms), std::move(body), args, s, r, m });
    // The fast-library's bind, called directly.
    std::optional<Value> bound;
    if (TRY(car(m)).is_nil() && host::compiler_active(evaluator))
        bound = value::plain_environment(parms, args, env, value::PLAIN_BINDING_LIMIT);
    if (!bound)
        return apply(TRY(global(evaluator, Global::vorl_apply_bound)), { Value(), std::move(parms), args, std::move(env), std::move(body), s, r, m });
    Value entry = Value::list({ std::move(body), std::move(*bound) });
    return apply(TRY(global(evaluator, Global::mev)), { Value::pair(std::move(entry), s), r, m });
}

// applyf, applylit and vorl/apply-literal outside place mode.
Answer applyf_step(Evaluator& evaluator, Value const& f, Value const& args, Value const& a, Value const& s, Value const& r, Value const& m)
{
    if (f.is_symbol("apply") || host_object(f))
        return decline();
    if (!f.is_pair() || !f.car().is_symbol("lit"))
        return signal(evaluator, constant(sym::cannot_apply), s, r, m);
    Value const one[] = { f };
    if (TRY(proper(evaluator, one)).is_nil())
        return signal(evaluator, constant(sym::bad_lit), s, r, m);
    // inwhere: a place on top of the stack declines to the definitions.
    Value const stack[] = { s };
    NativeOutcome where = try_inwhere(evaluator, stack);
    if (where.kind != NativeOutcome::Kind::Continue || where.step.kind != Step::Kind::Return)
        return decline();
    if (!where.step.value.is_nil())
        return apply(TRY(global(evaluator, Global::vorl_apply_in_place)), { where.step.value, f, args, a, s, r, m });
    Value tag = TRY(car(TRY(cdr(f))));
    if (tag.is_symbol("prim"))
        return applyprim_step(evaluator, f, args, s, r, m);
    if (tag.is_symbol("clo")) {
        Value g = TRY(car(TRY(cdr(m))));
        Value fast = TRY(fast_library(evaluator, { f, args, s, std::move(g) }));
        return closure_step(evaluator, f, fast, args, a, s, r, m);
    }
    return apply(TRY(global(evaluator, Global::vorl_apply_literal)), { std::move(tag), f, args, Value(), a, s, r, m });
}

// evcall, vorl/evcall-operator, vorl/call-site, vorl/call-function and
// vorl/call-with-values while the host finds the operator and the operands.
Answer evcall_step(Evaluator& evaluator, Value const& e, Value const& a, Value const& s, Value const& r, Value const& m)
{
    Value p = TRY(car(m));
    Value g = TRY(car(TRY(cdr(m))));
    Value cell;
    if (p.is_nil())
        cell = TRY(fast_library(evaluator, { constant(sym::variable), TRY(car(e)), a, Value::pair(Value(), s), g }));
    if (cell.is_nil())
        return apply(TRY(global(evaluator, Global::vorl_evcall_operator)), { Value(), e, a, s, r, m });
    Value op = TRY(cdr(cell));
    if (host_object(op) || (op.is_pair() && host_object(op.cdr())))
        return decline();
    if (op.is_pair() && op.car().is_symbol("lit") && op.cdr().is_pair() && op.cdr().car().is_symbol("mac"))
        return apply(TRY(global(evaluator, Global::vorl_macro_site)), { std::move(op), e, a, s, r, m });
    Value es = TRY(cdr(e));
    Value values;
    if (p.is_nil())
        values = TRY(fast_library(evaluator, { constant(sym::operands), es, a, s, g }));
    if (values.is_nil())
        return apply(TRY(global(evaluator, Global::vorl_call_with_values)), { std::move(op), Value(), std::move(es), a, s, r, m });
    auto next = applyf_step(evaluator, op, TRY(car(values)), a, s, r, m);
    if (next.is_error() || next.value())
        return next;
    return apply(TRY(global(evaluator, Global::applyf)), { std::move(op), TRY(car(values)), a, s, r, m });
}

// vorl/form-if, vorl/if-test and if2 while the host finds the test's value.
Answer form_if_step(Evaluator& evaluator, Value const& es, Value const& a, Value const& s, Value const& r, Value const& m)
{
    if (es.is_nil())
        return apply(TRY(global(evaluator, Global::mev)), { s, Value::pair(Value(), r), m });
    Value rest = TRY(cdr(es));
    Value test = TRY(car(es));
    if (rest.is_nil())
        return apply(TRY(global(evaluator, Global::mev)), { Value::pair(Value::list({ std::move(test), a }), s), r, m });
    Value values;
    if (TRY(car(m)).is_nil())
        values = TRY(fast_library(evaluator, { constant(sym::operands), Value::list({ test }), a, s, TRY(car(TRY(cdr(m)))) }));
    if (values.is_nil())
        return apply(TRY(global(evaluator, Global::vorl_if_test)), { Value(), es, a, s, r, m });
    // if2 with the test's value pushed and popped again.
    Value branch = TRY(car(TRY(car(values)))).is_true() ? TRY(car(rest)) : Value::pair(constant(sym::if_), TRY(cdr(rest)));
    return apply(TRY(global(evaluator, Global::mev)), { Value::pair(Value::list({ std::move(branch), a }), s), r, m });
}

} // namespace

NativeOutcome ev(Evaluator& evaluator, std::span<Value const> arguments)
{
    return outcome(ev_step(evaluator, arguments[0], arguments[1], arguments[2]));
}

NativeOutcome mev(Evaluator& evaluator, std::span<Value const> arguments)
{
    return outcome(mev_step(evaluator, arguments[0], arguments[1], arguments[2]));
}

NativeOutcome evmark(Evaluator& evaluator, std::span<Value const> arguments)
{
    // The environment, arguments[1], is not needed natively.
    return outcome(evmark_step(evaluator, arguments[0], arguments[2], arguments[3], arguments[4]));
}

} // namespace vorl::compiled::core

namespace vorl::compiled::core {

NativeOutcome evcall(Evaluator& evaluator, std::span<Value const> arguments)
{
    return outcome(evcall_step(evaluator, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4]));
}

NativeOutcome applyf(Evaluator& evaluator, std::span<Value const> arguments)
{
    return outcome(applyf_step(evaluator, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]));
}

NativeOutcome vorl_form_if(Evaluator& evaluator, std::span<Value const> arguments)
{
    return outcome(form_if_step(evaluator, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4]));
}

Result<Value> vorl_operand_entries(std::span<Value const> arguments)
{
    ArgumentVector entries;
    for (Value es = arguments[0]; !es.is_nil(); es = TRY(cdr(es)))
        entries.push_back(Value::list({ TRY(car(es)), arguments[1] }));
    return Value::list(std::move(entries), arguments[2]);
}

Result<Value> vorl_pop_arguments(std::span<Value const> arguments)
{
    Value es = arguments[0];
    Value r = arguments[1];
    Value popped = arguments[2];
    while (!es.is_nil()) {
        es = TRY(cdr(es));
        Value rest = TRY(cdr(r));
        popped = Value::pair(TRY(car(r)), std::move(popped));
        r = std::move(rest);
    }
    return Value::list({ std::move(popped), std::move(r) });
}

NativeOutcome applyprim(Evaluator& evaluator, std::span<Value const> arguments)
{
    return outcome(applyprim_step(evaluator, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4]));
}

} // namespace vorl::compiled::core
