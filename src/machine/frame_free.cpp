// Evaluation without frames: small expressions (symbols, literals, calls of
// id, type, join, car and cdr on such expressions), compiled templates and
// the start of control forms.
//
// These paths recurse on the host stack, bounded by a budget or by the
// nesting of a compiled template, and decline whenever a form needs the
// machine; a decline leaves nothing observable behind (the primitives they
// may call only build values), so the machine then evaluates the same form
// the ordinary way. Conditions the ordinary path would report differently
// (an unbound operator, a call of a closure, too many operands, a deep form)
// decline, so the error the user sees is always the ordinary path's.
#include "support/messages.h"
#include "value/host_expansion.h"
#include "machine/machine.h"
#include "machine/primitives/primitives.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"

namespace vorl::machine {

namespace {

bool is_host_form(Name const& name)
{
    switch (name.length()) {
    case 11:
        return name_is(name, "vorl-branch");
    case 12:
        return name_is(name, "vorl-closure");
    case 14:
        return name_is(name, "vorl-at-source") || name_is(name, "vorl-host-call");
    default:
        return false;
    }
}

Attempt call_core(Primitive primitive, Value const& first, Value const& second, Value& out, std::string& error)
{
    if (call_core_primitive(primitive, first, second, out))
        return Attempt::Done;
    error = msg::expected_pair;
    return Attempt::Failure;
}

// The value of the symbol [form] in [scope]: it lives in a scope or the
// global-symbol cache (valid until the next lookup). Null when unbound, with
// the failure in [error].
Value const* find_bound(Evaluator& evaluator, Value const& form, Scope const& scope, std::string& error)
{
    Value const* value = evaluator.find_symbol(scope, form.as_name());
    if (!value)
        error = unbound_symbol(form.as_name());
    return value;
}

// What both frame-free evaluators do with a form that is not a call of a
// symbol: a symbol gives its value, an atom or a lit form itself, and a pair
// with another head declines. False for a call of a symbol, which is left to
// the caller.
inline bool settle_simple_form(Evaluator& evaluator, Value const& form, Scope const& scope, Value& out, std::string& error, Attempt& answer)
{
    switch (form.tag()) {
    case ValueTag::Symbol: {
        Value const* value = find_bound(evaluator, form, scope, error);
        if (!value) {
            answer = Attempt::Failure;
            return true;
        }
        out = *value;
        answer = Attempt::Done;
        return true;
    }
    case ValueTag::Pair:
        break;
    default:
        out = form;
        answer = Attempt::Done;
        return true;
    }
    Value const& head = form.car();
    if (!head.is_symbol()) {
        answer = Attempt::Decline;
        return true;
    }
    if (is_lit(head)) {
        out = form;
        answer = Attempt::Done;
        return true;
    }
    return false;
}

// One operand of a frame-free call: [value] points at its value, which lives
// in [storage], in the form itself, or where find_bound found it.
inline Attempt operand_value(Evaluator& evaluator, Value const& form, Scope const& scope, unsigned budget, Value const*& value, Value& storage, std::string& error)
{
    if (budget == 0)
        return Attempt::Decline;
    switch (form.tag()) {
    case ValueTag::Symbol:
        value = find_bound(evaluator, form, scope, error);
        return value ? Attempt::Done : Attempt::Failure;
    case ValueTag::Pair:
        value = &storage;
        return try_native_expression(evaluator, form, scope, budget, storage, error);
    default:
        value = &form;
        return Attempt::Done;
    }
}

} // namespace

Attempt try_native_expression(Evaluator& evaluator, Value const& form, Scope const& scope, unsigned budget, Value& out, std::string& error)
{
    if (budget == 0)
        return Attempt::Decline;
    Attempt answer;
    if (settle_simple_form(evaluator, form, scope, out, error, answer))
        return answer;
    Value const& head = form.car();
    if (is_host_form(head.as_name()))
        return Attempt::Decline;
    Value const* function = evaluator.find_symbol(scope, head.as_name());
    if (!function || !function->is_primitive() || !is_core_primitive(function->as_primitive()))
        return Attempt::Decline;
    Primitive primitive = function->as_primitive();

    Value const& rest = form.cdr();
    if (!rest.is_pair())
        return Attempt::Decline;
    Value const& after = rest.cdr();
    bool two = after.is_pair();
    if (two ? !after.cdr().is_nil() : !after.is_nil())
        return Attempt::Decline;
    if (two && arity(primitive) < 2)
        return Attempt::Decline;

    Value first_storage;
    Value const* first;
    Attempt attempt = operand_value(evaluator, rest.car(), scope, budget - 1, first, first_storage, error);
    if (attempt != Attempt::Done)
        return attempt;
    if (!two)
        return call_core(primitive, *first, Value(), out, error);
    // The second lookup may reuse the cache slot the first value sits in.
    if (first != &first_storage) {
        first_storage = *first;
        first = &first_storage;
    }
    Value second_storage;
    Value const* second;
    attempt = operand_value(evaluator, after.car(), scope, budget - 1, second, second_storage, error);
    if (attempt != Attempt::Done)
        return attempt;
    return call_core(primitive, *first, *second, out, error);
}

bool start_branch(Evaluator& evaluator, Machine& machine, Value const& test, Value const& then, Value const& otherwise)
{
    if (machine.depth <= MAX_FRAME_FREE_DEPTH) {
        Value value;
        Attempt attempt;
        if (!settle_simple_form(evaluator, test, *machine.scope, value, machine.error, attempt))
            attempt = try_native_expression(evaluator, test, *machine.scope, NATIVE_EXPRESSION_BUDGET, value, machine.error);
        switch (attempt) {
        case Attempt::Done:
            machine.set_eval(value.is_true() ? then : otherwise);
            return true;
        case Attempt::Failure:
            return false;
        case Attempt::Decline:
            break;
        }
    }
    Frame& frame = machine.push(Continuation::Branch);
    frame.first = then;
    frame.second = otherwise;
    machine.set_eval(test);
    return true;
}

bool start_general_program_branch(Evaluator& evaluator, Machine& machine, Program const& program)
{
    ControlForm const& control = program.control();
    Value const& test = control.test();
    if (machine.depth <= MAX_FRAME_FREE_DEPTH) {
        Value value;
        Attempt attempt;
        if (!settle_simple_form(evaluator, test, *machine.scope, value, machine.error, attempt))
            attempt = try_native_expression(evaluator, test, *machine.scope, NATIVE_EXPRESSION_BUDGET, value, machine.error);
        switch (attempt) {
        case Attempt::Done:
            machine.set_code(program.arm(value.is_true()), program);
            return true;
        case Attempt::Failure:
            return false;
        case Attempt::Decline:
            break;
        }
    }
    Frame& frame = machine.push(Continuation::Branch);
    frame.first = control.then();
    frame.second = control.otherwise();
    machine.set_eval(test);
    return true;
}

bool start_control(Evaluator& evaluator, Machine& machine, ControlForm const& control)
{
    switch (control.kind) {
    case ControlForm::Kind::Branch:
        return start_branch(evaluator, machine, control.test(), control.then(), control.otherwise());
    case ControlForm::Kind::HostCall:
        machine.push(Continuation::HostCallArguments).first = control.arguments();
        machine.set_eval(control.function());
        return true;
    case ControlForm::Kind::Template:
        machine.set_template(control.call, control.stamp);
        return true;
    }
    return machine.fail(msg::invalid_control_form);
}

uint8_t resolve_template_primitive(Evaluator& evaluator, Name const& name)
{
    auto resolved = evaluator.resolve_primitive(name);
    if (!resolved || !resolved->is_primitive() || !is_core_primitive(resolved->as_primitive()))
        return ImmediateCall::UNRESOLVED;
    return static_cast<uint8_t>(resolved->as_primitive());
}

Attempt try_template(Evaluator& evaluator, TemplateCall& call, Scope const& scope, HeadCache& heads, Value& out, std::string& error)
{
    Value first;
    Attempt attempt = try_template_operand(evaluator, call.first, scope, heads, first, error);
    if (attempt != Attempt::Done)
        return attempt;
    Value second;
    attempt = try_template_operand(evaluator, call.second, scope, heads, second, error);
    if (attempt != Attempt::Done)
        return attempt;

    uint8_t id = call.resolved_id;
    if (id == ImmediateCall::UNRESOLVED || call.resolved_generation != evaluator.generation()) {
        id = resolve_template_primitive(evaluator, *call.primitive);
        if (id == ImmediateCall::UNRESOLVED)
            return Attempt::Decline;
        call.resolved_id = id;
        call.resolved_generation = evaluator.generation();
    }
    auto primitive = static_cast<Primitive>(id);
    // The machine reports a second operand of car, cdr or type.
    if (arity(primitive) < 2)
        return Attempt::Decline;
    if (primitive == Primitive::join) {
        out = Value::pair(std::move(first), std::move(second));
        return Attempt::Done;
    }
    return call_core(primitive, first, second, out, error);
}

Attempt try_template_operand(Evaluator& evaluator, TemplateOperand const& operand, Scope const& scope, HeadCache& heads, Value& out, std::string& error)
{
    if (operand.nested)
        return try_template(evaluator, *operand.nested, scope, heads, out, error);
    Value const& form = operand.expression;
    Attempt answer;
    if (settle_simple_form(evaluator, form, scope, out, error, answer))
        return answer;
    Value const& head = form.car();
    // A call site: only a still-valid immediate call of a static macro.
    Pair& pair = form.as_pair();
    HostExpansion* expansion = pair.expansion();
    if (!pair.expansion_valid() || !expansion || !expansion->immediate || expansion->generation != evaluator.generation())
        return Attempt::Decline;
    Name const& name = head.as_name();
    if (!heads.name || !heads.name->same_text(name)) {
        Value const* value = evaluator.find_symbol(scope, name);
        if (!value)
            return Attempt::Decline;
        heads.name = &name;
        heads.value = *value;
    }
    if (!value::identical(heads.value, expansion->macro))
        return Attempt::Decline;
    ImmediateCall& immediate = *expansion->immediate;
    if (immediate.resolved == ImmediateCall::UNRESOLVED) {
        uint8_t id = resolve_template_primitive(evaluator, *immediate.primitive);
        if (id == ImmediateCall::UNRESOLVED)
            return Attempt::Decline;
        immediate.resolved = id;
    }
    return call_core(static_cast<Primitive>(immediate.resolved), immediate.operand, Value(), out, error);
}

} // namespace vorl::machine
