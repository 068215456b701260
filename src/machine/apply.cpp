// Applying operators: macros and static macros get the operand forms, host
// closures and primitives the values, which are computed in place in the
// operand vector (small expressions without frames). A host closure runs its
// native entry when the entry's stamps and bounds allow, else binds its
// parameters in a copy of its captured scope and continues in that scope
// without a frame, so calls in tail position use no frame space. Folds run
// the repl-fold loop inside the machine and fall back to the interpreted
// definition exactly where it would stand when a stamp goes stale.
#include "value/host_expansion.h"
#include "value/symbols.h"
#include "machine/machine.h"
#include "machine/primitives/primitives.h"
#include "value/bel_data.h"
#include "evaluator/closure.h"
#include "evaluator/evaluator.h"

#include <span>

namespace vorl::machine {

namespace {

constexpr char const* NOT_CALLABLE = "expected a callable value";

// The number of elements of [list] when it is a proper list; false for a
// dotted or cyclic one.
bool proper_length(Value const& list, size_t& count)
{
    count = 0;
    return value::walk_spine(list, [&](Pair const&) {
        ++count;
        return true;
    }) == value::SpineEnd::Nil;
}

Value const& second_of(Value const& list) { return list.cdr().car(); }
Value const& third_of(Value const& list) { return list.cdr().cdr().car(); }

// The kind of an operator list: its second element when it has three, else
// null. Fails for a value that is not a proper list.
bool operator_kind(Machine& machine, Value const& function, Value const*& kind)
{
    if (!function.is_pair())
        return machine.fail(NOT_CALLABLE);
    size_t count;
    if (!proper_length(function, count))
        return machine.fail("expected a proper list");
    kind = count == 3 ? &second_of(function) : nullptr;
    return true;
}

Ref<Name> const& fold_name(size_t index)
{
    thread_local Ref<Name> const names[3] = { Name::make("function"), Name::make("state"), Name::make("items") };
    return names[index];
}

// The scope a call of [closure] binds its parameters in: a copy of the
// captured scope. Global functions capture nothing: they get an empty scope,
// the machine's current one when nothing else holds it (its bindings are
// dead once the arguments are evaluated).
Ref<Scope> call_scope(Machine& machine, Closure const& closure)
{
    if (!closure.scope->is_empty())
        return make_ref<Scope>(*closure.scope);
    if (machine.scope->ref_count() == 1) {
        machine.scope->clear();
        return machine.scope;
    }
    return make_ref<Scope>();
}

// Binds [closure]'s parameters to [arguments] in call_scope.
bool bind_parameters(Machine& machine, Closure const& closure, ArgumentVector& arguments, Ref<Scope>& out)
{
    Ref<Scope> scope = call_scope(machine, closure);
    Value const* params = &closure.params;
    size_t next = 0;
    while (params->is_pair()) {
        Value const& parameter = params->car();
        if (!parameter.is_symbol())
            return machine.fail("bootstrap parameter must be a symbol");
        if (next == arguments.size())
            return machine.fail("not enough bootstrap arguments");
        scope->insert(Ref<Name>(parameter.as_name()), std::move(arguments[next++]));
        params = &params->cdr();
    }
    if (params->is_symbol())
        scope->insert(Ref<Name>(params->as_name()), Value::list_from(arguments, next));
    else if (!params->is_nil() || next != arguments.size())
        return machine.fail("invalid bootstrap argument list");
    out = std::move(scope);
    return true;
}

bool apply_closure(Evaluator& evaluator, Machine& machine, Value function, ArgumentVector&& arguments)
{
    Closure& closure = function.as_closure();
    size_t count = arguments.size();
    if (closure.native_entry
        && evaluator.still_holds(closure.native_stamp)
        && closure.min_arguments <= count && count <= closure.max_arguments
        && machine.depth <= MAX_NATIVE_DEPTH) {
        NativeOutcome outcome = closure.native_entry(evaluator, std::span<Value const>(arguments));
        switch (outcome.kind) {
        case NativeOutcome::Kind::Failure:
            return machine.fail(std::move(outcome.error));
        case NativeOutcome::Kind::Continue:
            machine.recycle_operands(std::move(arguments));
            machine.step = std::move(outcome.step);
            return true;
        case NativeOutcome::Kind::Decline:
            break;
        }
    }

    Ref<Scope> scope = closure.scope;
    if (!closure.params.is_nil() || count != 0) {
        if (!bind_parameters(machine, closure, arguments, scope))
            return false;
    }

    Program const* program = closure.program.ptr();
    if (program && program->stamp() == evaluator.library_mutations()) {
        if (machine.depth > MAX_DEPTH)
            return machine.fail(DEPTH_EXCEEDED);
        ControlForm const& control = program->control();
        if (control.kind == ControlForm::Kind::Template && machine.depth < TEMPLATE_ATTEMPT_DEPTH) {
            HeadCache heads;
            Value out;
            switch (try_template(evaluator, *control.call, *scope, heads, out, machine.error)) {
            case Attempt::Done:
                machine.recycle_operands(std::move(arguments));
                machine.set_return(std::move(out));
                return true;
            case Attempt::Failure:
                return false;
            case Attempt::Decline:
                break;
            }
        }
        machine.recycle_operands(std::move(arguments));
        machine.scope = std::move(scope);
        return start_control(evaluator, machine, control);
    }
    machine.recycle_operands(std::move(arguments));
    machine.scope = std::move(scope);
    machine.set_eval(closure.body);
    return true;
}

} // namespace

bool apply_operator(Evaluator& evaluator, Machine& machine, Value function, Value const& site, ArgumentVector&& operands)
{
    if (function.is_closure() || function.is_primitive())
        return next_argument(evaluator, machine, std::move(function), std::move(operands), 0);
    Value const* kind;
    if (!operator_kind(machine, function, kind))
        return false;
    if (kind && kind->is_symbol()) {
        if (kind->is_symbol("mac")) {
            machine.set_apply(std::move(function), std::move(operands));
            return true;
        }
        if (kind->is_symbol("static-mac")) {
            HostExpansion const* expansion = site.as_pair().expansion();
            if (expansion && expansion->generation == evaluator.generation() && value::identical(expansion->macro, function)) {
                machine.recycle_operands(std::move(operands));
                machine.set_eval(expansion->form);
                return true;
            }
            Value expander = third_of(function);
            Frame& frame = machine.push(Continuation::StaticExpansion);
            frame.first = std::move(function);
            frame.second = site;
            frame.number = evaluator.generation();
            machine.set_apply(std::move(expander), std::move(operands));
            return true;
        }
    }
    return next_argument(evaluator, machine, std::move(function), std::move(operands), 0);
}

bool next_argument(Evaluator& evaluator, Machine& machine, Value function, ArgumentVector&& arguments, size_t index)
{
    for (; index < arguments.size(); ++index) {
        if (machine.depth >= MAX_DEPTH)
            return machine.fail(DEPTH_EXCEEDED);
        Value& slot = arguments[index];
        switch (slot.tag()) {
        case ValueTag::Symbol: {
            Value const* value = evaluator.find_symbol(*machine.scope, slot.as_name());
            if (!value)
                return machine.fail(unbound_symbol(slot.as_name()));
            slot = *value;
            continue;
        }
        case ValueTag::Pair:
            break;
        default:
            continue;
        }
        if (is_lit(slot.car()))
            continue;
        Value form = std::move(slot);
        if (machine.depth <= MAX_FRAME_FREE_DEPTH) {
            switch (try_native_expression(evaluator, form, *machine.scope, NATIVE_EXPRESSION_BUDGET, slot, machine.error)) {
            case Attempt::Done:
                continue;
            case Attempt::Failure:
                return false;
            case Attempt::Decline:
                break;
            }
        }
        Frame& frame = machine.push(Continuation::NextArgument);
        frame.vector = std::move(arguments);
        frame.first = std::move(function);
        frame.index = static_cast<uint32_t>(index);
        machine.set_eval(std::move(form));
        return true;
    }
    // Applied at once: the same as an Apply step, without the round trip.
    if (function.is_primitive())
        return finish_native_call(evaluator, machine, function.as_primitive(), std::move(arguments));
    if (function.is_closure())
        return apply_closure(evaluator, machine, std::move(function), std::move(arguments));
    machine.set_apply(std::move(function), std::move(arguments));
    return true;
}

bool continue_arguments(Evaluator& evaluator, Machine& machine, Frame&& frame)
{
    ArgumentVector arguments = std::move(frame.vector);
    arguments[frame.index] = std::move(machine.step.value);
    return next_argument(evaluator, machine, std::move(frame.first), std::move(arguments), frame.index + 1);
}

bool finish_native_call(Evaluator& evaluator, Machine& machine, Primitive primitive, ArgumentVector&& arguments)
{
    auto result = call_primitive(primitive, evaluator, std::span<Value const>(arguments));
    if (result.is_error())
        return machine.fail(result.release_error().message);
    machine.recycle_operands(std::move(arguments));
    machine.set_return(result.release_value());
    return true;
}

bool apply_step(Evaluator& evaluator, Machine& machine)
{
    Value function = std::move(machine.step.value);
    ArgumentVector arguments = std::move(machine.step.arguments);
    switch (function.tag()) {
    case ValueTag::Closure:
        return apply_closure(evaluator, machine, std::move(function), std::move(arguments));
    case ValueTag::Primitive:
        return finish_native_call(evaluator, machine, function.as_primitive(), std::move(arguments));
    default:
        break;
    }
    Value const* kind;
    if (!operator_kind(machine, function, kind))
        return false;
    if (!kind || !is_lit(function.car()))
        return machine.fail(NOT_CALLABLE);
    if (kind->is_symbol("mac")) {
        machine.push(Continuation::EvaluateResult);
        machine.set_apply(third_of(function), std::move(arguments));
        return true;
    }
    if (!kind->is_symbol("prim"))
        return machine.fail(NOT_CALLABLE);
    auto resolved = evaluator.resolve_primitive(third_of(function));
    if (!resolved)
        return machine.fail("unsupported Bel primitive");
    if (resolved->is_primitive())
        return finish_native_call(evaluator, machine, resolved->as_primitive(), std::move(arguments));
    machine.set_apply(std::move(*resolved), std::move(arguments));
    return true;
}

bool fold_step(Evaluator& evaluator, Machine& machine)
{
    std::unique_ptr<Fold> fold = std::move(machine.step.fold);
    if (fold->items.is_nil()) {
        machine.set_return(std::move(fold->state));
        return true;
    }
    auto first = value::pair_field(fold->items, true);
    if (first.is_error())
        return machine.fail(first.release_error().message);
    ArgumentVector arguments = machine.take_vector();
    arguments.push_back(fold->state);
    arguments.push_back(first.release_value());
    Value function = fold->function;
    machine.push(Continuation::FoldNext).fold = std::move(fold);
    machine.set_apply(std::move(function), std::move(arguments));
    return true;
}

bool continue_fold(Evaluator& evaluator, Machine& machine, Frame&& frame)
{
    std::unique_ptr<Fold> fold = std::move(frame.fold);
    Value turn = std::move(machine.step.value);
    if (evaluator.still_holds(fold->stamp)) {
        auto rest = value::pair_field(fold->items, false);
        if (rest.is_error())
            return machine.fail(rest.release_error().message);
        fold->state = std::move(turn);
        fold->items = rest.release_value();
        machine.step.kind = Step::Kind::Fold;
        machine.step.fold = std::move(fold);
        return true;
    }
    // Resume the interpreted repl-fold where it stands: its arguments
    // (function, the turn's value, (cdr items)) with only the last left.
    auto scope = make_ref<Scope>(*fold->fold_closure->scope);
    scope->insert(fold_name(0), fold->function);
    scope->insert(fold_name(1), fold->state);
    scope->insert(fold_name(2), fold->items);
    machine.scope = std::move(scope);
    ArgumentVector arguments = machine.take_vector();
    arguments.push_back(fold->function);
    arguments.push_back(std::move(turn));
    arguments.push_back(fold->body_literal);
    return next_argument(evaluator, machine, Value::closure(fold->fold_closure), std::move(arguments), 2);
}

} // namespace vorl::machine
