// Applying operators: macros and static macros get the operand forms, host
// closures and primitives the values, which are computed in place in the
// operand vector (small expressions without frames). A host closure runs its
// native entry when the entry's stamps and bounds allow, else binds its
// parameters in a copy of its captured scope and continues in that scope
// without a frame, so calls in tail position use no frame space. Folds run
// the repl-fold loop inside the machine and decline to the interpreted
// definition exactly where it would stand when a stamp goes stale.
#include "support/messages.h"
#include "value/host_expansion.h"
#include "value/symbols.h"
#include "machine/machine.h"
#include "machine/primitives/primitives.h"
#include "value/bel_data.h"
#include "evaluator/closure.h"
#include "evaluator/evaluator.h"

#include <new>
#include <optional>
#include <span>

namespace vorl::machine {

namespace {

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
// null. Fails the machine and answers nothing for a value that is not a proper
// list.
std::optional<Value const*> operator_kind(Machine& machine, Value const& function)
{
    if (!function.is_pair()) {
        machine.fail(msg::expected_callable);
        return std::nullopt;
    }
    size_t count;
    if (!proper_length(function, count)) {
        machine.fail(msg::expected_proper_list);
        return std::nullopt;
    }
    return count == 3 ? &second_of(function) : nullptr;
}

Ref<Name> const& fold_name(size_t index)
{
    thread_local Ref<Name> const names[3] = { Name::make("function"), Name::make("state"), Name::make("items") };
    return names[index];
}

// Binds [closure]'s parameters to [arguments] (moved from) in a copy of the
// captured scope, made in [fresh]. Global functions capture nothing: they
// bind in an empty scope, the machine's current one when nothing else holds
// it (its bindings are dead once the arguments are evaluated), else a new
// one, and such a scope records its layout when it binds one name per
// parameter. The scope bound in is left in [out]. These are the bootstrap
// language's rules; Bel's are in value/parameters.h, which says why this
// walk stays here.
bool bind_parameters(Evaluator& evaluator, Machine& machine, Closure const& closure, std::span<Value> arguments, RefPtr<Scope>& fresh, Scope*& out)
{
    Scope* scope;
    if (!closure.scope->is_empty()) {
        fresh = make_ref<Scope>(*closure.scope);
        scope = fresh.ptr();
    } else if (machine.scope->ref_count() == 1) {
        if (machine.scope->rebind(closure.params, arguments)) {
            machine.scope->set_layout(closure.serial, evaluator.generation());
            out = machine.scope.ptr();
            return true;
        }
        machine.scope->clear();
        scope = machine.scope.ptr();
    } else {
        fresh = make_ref<Scope>();
        scope = fresh.ptr();
    }
    Value const* params = &closure.params;
    size_t next = 0;
    while (params->is_pair()) {
        Value const& parameter = params->car();
        if (!parameter.is_symbol())
            return machine.fail(msg::bootstrap_parameter_must_be_symbol);
        if (next == arguments.size())
            return machine.fail(msg::not_enough_bootstrap_arguments);
        scope->insert(Ref<Name>(parameter.as_name()), std::move(arguments[next++]));
        params = &params->cdr();
    }
    if (params->is_symbol()) {
        Value rest;
        for (size_t index = arguments.size(); index > next; --index)
            rest = Value::pair(std::move(arguments[index - 1]), std::move(rest));
        scope->insert(Ref<Name>(params->as_name()), std::move(rest));
    } else if (!params->is_nil() || next != arguments.size()) {
        return machine.fail(msg::invalid_bootstrap_argument_list);
    } else if (closure.scope->is_empty() && scope->count() == next) {
        scope->set_layout(closure.serial, evaluator.generation());
    }
    out = scope;
    return true;
}

// The template of a body tried without a frame in [scope]: its value
// returned when Done.
[[gnu::noinline]] Attempt try_body_template(Evaluator& evaluator, Machine& machine, TemplateCall& call, Scope const& scope)
{
    HeadCache heads;
    Value out;
    Attempt attempt = try_template(evaluator, call, scope, heads, out, machine.error);
    if (attempt == Attempt::Done)
        machine.set_return(std::move(out));
    return attempt;
}

// Starts the body of [closure], whose parameters are bound in [scope]; a
// frame-free template attempt runs in [scope] before [enter] makes it
// current (a value found that way needs no scope).
template<typename Enter>
[[gnu::always_inline]] inline bool start_body(Evaluator& evaluator, Machine& machine, Closure& closure, Scope& scope, Enter enter)
{
    Program const* program = closure.program.ptr();
    if (program && program->stamp() == evaluator.library_mutations()) {
        if (machine.depth > MAX_DEPTH)
            return machine.fail(msg::depth_exceeded);
        ControlForm const& control = program->control();
        if (control.kind == ControlForm::Kind::Branch) {
            enter();
            return start_program_branch(evaluator, machine, *program);
        }
        if (control.kind == ControlForm::Kind::Template && machine.depth < TEMPLATE_ATTEMPT_DEPTH) {
            switch (try_body_template(evaluator, machine, *control.call, scope)) {
            case Attempt::Done:
                return true;
            case Attempt::Failure:
                return false;
            case Attempt::Decline:
                break;
            }
        }
        enter();
        return start_control(evaluator, machine, control);
    }
    enter();
    machine.set_eval(closure.body);
    return true;
}

// Whether [closure] calling itself in the scope it left (nothing else holds
// it) may bind in place: then the values are swapped in. (Only a closure
// that captured nothing leaves its layout on a scope, and what a closure
// captured never changes.)
[[gnu::always_inline]] inline bool rebound_in_place(Evaluator& evaluator, Machine& machine, Closure& closure, std::span<Value> arguments)
{
    Scope& current = *machine.scope;
    return current.ref_count() == 1 && current.rebind_layout(closure.serial, evaluator.generation(), arguments);
}

// call_closure after the Bel stack guard: the native entry when its stamps,
// bounds and depth allow, else the body.
[[gnu::always_inline]] inline bool call_guarded(Evaluator& evaluator, Machine& machine, Closure& closure, std::span<Value> arguments)
{
    if (closure.native_entry) {
        size_t count = arguments.size();
        if (evaluator.still_holds(closure.native_stamp)
            && closure.min_arguments <= count && count <= closure.max_arguments
            && machine.depth <= MAX_NATIVE_DEPTH) {
            NativeOutcome outcome = closure.native_entry(evaluator, std::span<Value const>(arguments));
            switch (outcome.kind) {
            case NativeOutcome::Kind::Failure:
                return machine.fail(std::move(outcome.error));
            case NativeOutcome::Kind::Continue:
                machine.step = std::move(outcome.step);
                return true;
            case NativeOutcome::Kind::Decline:
                break;
            }
        }
    }
    // The body runs in [scope]: the captured one when nothing is bound, else
    // [fresh] or the machine's own, reused.
    RefPtr<Scope> fresh;
    Scope* scope = closure.scope.ptr();
    bool bound = !closure.params.is_nil() || !arguments.empty();
    if (rebound_in_place(evaluator, machine, closure, arguments))
        scope = machine.scope.ptr();
    else if (bound && !bind_parameters(evaluator, machine, closure, arguments, fresh, scope))
        return false;
    return start_body(evaluator, machine, closure, *scope, [&] {
        if (fresh)
            machine.scope = fresh.release_nonnull();
        else if (!bound)
            machine.scope = closure.scope;
    });
}

// Applies [closure], which the caller keeps alive, to [arguments], whose
// storage the caller owns and recycles; the values are moved from.
bool call_closure(Evaluator& evaluator, Machine& machine, Closure& closure, std::span<Value> arguments)
{
    if (!evaluator.bel_stack_guard().allows(evaluator.globals(), closure, arguments)) [[unlikely]]
        return machine.fail(evaluator.bel_stack_guard().overflow_message());
    return call_guarded(evaluator, machine, closure, arguments);
}

// call_guarded for a closure the caller may hold only through a global
// binding, which the native entry can change.
[[gnu::noinline]] bool call_guarded_held(Evaluator& evaluator, Machine& machine, Closure& closure, std::span<Value> arguments)
{
    Ref<Closure> keep(closure);
    return call_guarded(evaluator, machine, closure, arguments);
}

// call_closure for the compiled call of eval_code, where [closure] may live
// only in a global's cell: a closure without a native entry calling itself
// inline, everything else out of line. Nothing before the native entry
// changes a binding.
[[gnu::always_inline]] inline bool call_compiled_closure(Evaluator& evaluator, Machine& machine, Closure& closure, std::span<Value> arguments)
{
    if (!evaluator.bel_stack_guard().allows(evaluator.globals(), closure, arguments)) [[unlikely]]
        return machine.fail(evaluator.bel_stack_guard().overflow_message());
    if (!closure.native_entry && rebound_in_place(evaluator, machine, closure, arguments))
        return start_body(evaluator, machine, closure, *machine.scope, [] {});
    return call_guarded_held(evaluator, machine, closure, arguments);
}

bool apply_closure(Evaluator& evaluator, Machine& machine, Value function, ArgumentVector&& arguments)
{
    if (!call_closure(evaluator, machine, function.as_closure(), std::span<Value>(arguments)))
        return false;
    machine.recycle_operands(std::move(arguments));
    return true;
}

Attempt try_code(Evaluator& evaluator, Code const& code, Scope const& scope, unsigned budget, Value& out, std::string& error);

// The value of the Variable [code] in [scope], or null when unbound.
[[gnu::always_inline]] inline Value const* find_variable(Evaluator& evaluator, Code const& code, Scope const& scope)
{
    return evaluator.find_symbol(scope, code.form.as_name(), code.bits, code.hint, code.global);
}

inline Attempt variable_value(Evaluator& evaluator, Code const& code, Scope const& scope, Value& out, std::string& error)
{
    Value const* value = find_variable(evaluator, code, scope);
    if (!value) {
        error = unbound_symbol(code.form.as_name());
        return Attempt::Failure;
    }
    out = *value;
    return Attempt::Done;
}

// An operand of try_code, with [budget] left (not 0): variables and
// constants in place.
inline Attempt try_operand_code(Evaluator& evaluator, Code const& code, Scope const& scope, unsigned budget, Value& out, std::string& error)
{
    if (code.kind == Code::Kind::Variable)
        return variable_value(evaluator, code, scope, out, error);
    if (code.kind == Code::Kind::Constant) {
        out = code.form;
        return Attempt::Done;
    }
    return try_code(evaluator, code, scope, budget, out, error);
}

// try_native_expression for a decoded operand: the same lookups, checks and
// answers in the same order, without taking the form apart again.
Attempt try_code(Evaluator& evaluator, Code const& code, Scope const& scope, unsigned budget, Value& out, std::string& error)
{
    if (budget == 0)
        return Attempt::Decline;
    switch (code.kind) {
    case Code::Kind::Form:
        return try_native_expression(evaluator, code.form, scope, budget, out, error);
    case Code::Kind::Variable:
        return variable_value(evaluator, code, scope, out, error);
    case Code::Kind::Constant:
        out = code.form;
        return Attempt::Done;
    case Code::Kind::Call:
        break;
    }
    Value const* function = evaluator.find_symbol(scope, code.form.car().as_name(), code.bits, code.hint, code.global);
    if (!function || !function->is_primitive() || !is_core_primitive(function->as_primitive()))
        return Attempt::Decline;
    Primitive primitive = function->as_primitive();
    // Operands are evaluated with one unit less; none left declines.
    size_t count = code.count;
    if (count > arity(primitive) || budget == 1)
        return Attempt::Decline;
    Code const& operand = code.operands[0];
    if (count == 1 && (primitive == Primitive::car || primitive == Primitive::cdr)) {
        // The field of a variable's value read in place.
        Value const* first = nullptr;
        Value storage;
        if (operand.kind == Code::Kind::Variable) {
            first = find_variable(evaluator, operand, scope);
            if (!first) {
                error = unbound_symbol(operand.form.as_name());
                return Attempt::Failure;
            }
        } else {
            Attempt attempt = try_operand_code(evaluator, operand, scope, budget - 1, storage, error);
            if (attempt != Attempt::Done)
                return attempt;
            first = &storage;
        }
        if (first->is_pair()) {
            out = primitive == Primitive::car ? first->car() : first->cdr();
            return Attempt::Done;
        }
        if (call_core_primitive(primitive, *first, Value(), out))
            return Attempt::Done;
        error = msg::expected_pair;
        return Attempt::Failure;
    }
    Value first;
    Attempt attempt = try_operand_code(evaluator, operand, scope, budget - 1, first, error);
    if (attempt != Attempt::Done)
        return attempt;
    Value second;
    if (count == 2) {
        attempt = try_operand_code(evaluator, code.operands[1], scope, budget - 1, second, error);
        if (attempt != Attempt::Done)
            return attempt;
    }
    if (call_core_primitive(primitive, first, second, out))
        return Attempt::Done;
    error = msg::expected_pair;
    return Attempt::Failure;
}

// One operand of a compiled call evaluated without a frame into [out], as
// next_argument would: a decline leaves it to a frame.
inline Attempt operand_code(Evaluator& evaluator, Code const& operand, Scope const& scope, Value& out, std::string& error)
{
    switch (operand.kind) {
    case Code::Kind::Variable:
        return variable_value(evaluator, operand, scope, out, error);
    case Code::Kind::Constant:
        out = operand.form;
        return Attempt::Done;
    case Code::Kind::Form:
        if (is_lit(operand.form.car())) {
            out = operand.form;
            return Attempt::Done;
        }
        break;
    case Code::Kind::Call:
        break;
    }
    return try_code(evaluator, operand, scope, NATIVE_EXPRESSION_BUDGET, out, error);
}

// Where the value of [operand] already is when it needs no evaluation
// beyond lookups: a bound variable, a constant, a lit form, or the car or
// cdr of a pair a variable holds. Null otherwise (operand_code decides,
// also what an unbound name fails with). Valid until the next lookup.
[[gnu::always_inline]] inline Value const* settled_operand(Evaluator& evaluator, Code const& operand, Scope const& scope)
{
    switch (operand.kind) {
    case Code::Kind::Variable:
        return find_variable(evaluator, operand, scope);
    case Code::Kind::Constant:
        return &operand.form;
    case Code::Kind::Form:
        return is_lit(operand.form.car()) ? &operand.form : nullptr;
    case Code::Kind::Call:
        break;
    }
    if (!operand.one_variable)
        return nullptr;
    Value const* function = evaluator.find_symbol(scope, operand.form.car().as_name(), operand.bits, operand.hint, operand.global);
    if (!function || !function->is_primitive())
        return nullptr;
    Primitive primitive = function->as_primitive();
    if (primitive != Primitive::car && primitive != Primitive::cdr)
        return nullptr;
    Value const* value = find_variable(evaluator, operand.operands[0], scope);
    if (!value || !value->is_pair())
        return nullptr;
    return primitive == Primitive::car ? &value->car() : &value->cdr();
}

// The values of a call's operands evaluated without frames, made in place:
// up to CAPACITY of them, with no vector.
class OperandValues {
public:
    static constexpr size_t CAPACITY = 6;

    OperandValues() = default;
    OperandValues(OperandValues const&) = delete;
    OperandValues& operator=(OperandValues const&) = delete;
    ~OperandValues()
    {
        for (size_t index = 0; index < m_count; ++index)
            values()[index].~Value();
    }

    // A new nil value at the end.
    Value& add() { return *new (&values()[m_count++]) Value(); }
    // A copy of [value] at the end.
    void add(Value const& value) { new (&values()[m_count++]) Value(value); }
    Value& operator[](size_t index) { return values()[index]; }
    std::span<Value> span() { return { values(), m_count }; }

private:
    Value* values() { return std::launder(reinterpret_cast<Value*>(m_storage)); }

    alignas(Value) unsigned char m_storage[CAPACITY * sizeof(Value)];
    size_t m_count { 0 };
};

} // namespace

bool apply_operator(Evaluator& evaluator, Machine& machine, Value function, Value const& site, ArgumentVector&& operands)
{
    if (function.is_closure() || function.is_primitive())
        return next_argument(evaluator, machine, std::move(function), std::move(operands), 0);
    auto shape = operator_kind(machine, function);
    if (!shape)
        return false;
    Value const* kind = *shape;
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
            return machine.fail(msg::depth_exceeded);
        Value& slot = arguments[index];
        switch (slot.tag()) {
        case ValueTag::Symbol: {
            Value const* value = evaluator.find_symbol(*machine.scope, slot.as_name());
            if (!value)
                return machine.fail_unbound(slot.as_name());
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

namespace {

// The operator of a compiled call is neither a closure nor a primitive:
// apply it to the operand forms.
[[gnu::noinline]] bool apply_code_operator(Evaluator& evaluator, Machine& machine, Code const& code, Value function)
{
    RefPtr<Program> keep = machine.step.program;
    ArgumentVector arguments = machine.take_vector();
    for (auto const& operand : code.operands)
        arguments.push_back(operand.form);
    return apply_operator(evaluator, machine, std::move(function), code.form, std::move(arguments));
}

// The operands of a compiled call from [index] on, the ordinary way, after
// the values of those before it in [done] (none when null); the operand at
// [index] was tried without a frame and declined when [done] is given.
[[gnu::noinline]] bool continue_code_call(Evaluator& evaluator, Machine& machine, Code const& code, Value function, OperandValues* done, size_t index)
{
    // The arm's program, held while the step's may be replaced.
    RefPtr<Program> keep = machine.step.program;
    size_t count = code.operands.size();
    ArgumentVector arguments = machine.take_vector();
    for (size_t before = 0; before < index; ++before)
        arguments.push_back(std::move((*done)[before]));
    // Whether the operand at [index] may still be tried without a frame.
    bool untried = !done;
    for (; index < count; ++index) {
        if (machine.depth >= MAX_DEPTH)
            return machine.fail(msg::depth_exceeded);
        Code const& operand = code.operands[index];
        switch (operand.kind) {
        case Code::Kind::Variable: {
            Value const* value = find_variable(evaluator, operand, *machine.scope);
            if (!value)
                return machine.fail_unbound(operand.form.as_name());
            arguments.push_back(*value);
            continue;
        }
        case Code::Kind::Constant:
            arguments.push_back(operand.form);
            continue;
        case Code::Kind::Form:
            if (is_lit(operand.form.car())) {
                arguments.push_back(operand.form);
                continue;
            }
            break;
        case Code::Kind::Call:
            break;
        }
        if (untried && machine.depth <= MAX_FRAME_FREE_DEPTH) {
            Value out;
            switch (try_code(evaluator, operand, *machine.scope, NATIVE_EXPRESSION_BUDGET, out, machine.error)) {
            case Attempt::Done:
                arguments.push_back(std::move(out));
                continue;
            case Attempt::Failure:
                return false;
            case Attempt::Decline:
                break;
            }
        }
        // The rest goes the ordinary way: the forms after this one stay
        // in the vector for the NextArgument frame.
        arguments.emplace_back();
        for (size_t rest = index + 1; rest < count; ++rest)
            arguments.push_back(code.operands[rest].form);
        Frame& frame = machine.push(Continuation::NextArgument);
        frame.vector = std::move(arguments);
        frame.first = std::move(function);
        frame.index = static_cast<uint32_t>(index);
        machine.set_eval(operand.form);
        return true;
    }
    if (function.is_primitive())
        return finish_native_call(evaluator, machine, function.as_primitive(), std::move(arguments));
    return apply_closure(evaluator, machine, std::move(function), std::move(arguments));
}

// What next_argument does with the operands of the compiled call [code] of
// [function], by their kinds: the values made in place while no operand
// needs a frame. [function] must stay where it is until the closure is
// entered (call_closure).
[[gnu::always_inline]] inline bool call_code(Evaluator& evaluator, Machine& machine, Code const& code, Value const& function)
{
    if (!function.is_closure() && !function.is_primitive())
        return apply_code_operator(evaluator, machine, code, function);
    size_t count = code.count;
    if (count > OperandValues::CAPACITY || machine.depth > MAX_FRAME_FREE_DEPTH)
        return continue_code_call(evaluator, machine, code, function, nullptr, 0);
    OperandValues values;
    Code const* operands = code.operands.data();
    for (size_t index = 0; index < count; ++index) {
        Code const& operand = operands[index];
        if (Value const* value = settled_operand(evaluator, operand, *machine.scope)) {
            values.add(*value);
            continue;
        }
        Attempt attempt = operand_code(evaluator, operand, *machine.scope, values.add(), machine.error);
        if (attempt == Attempt::Failure)
            return false;
        if (attempt == Attempt::Decline)
            return continue_code_call(evaluator, machine, code, function, &values, index);
    }
    if (function.is_closure())
        return call_compiled_closure(evaluator, machine, function.as_closure(), values.span());
    auto result = call_primitive(function.as_primitive(), evaluator, std::span<Value const>(values.span()));
    if (result.is_error())
        return machine.fail(result.release_error().message);
    machine.set_return(result.release_value());
    return true;
}

// call_code for an operator bound in the scope, held here: binding the
// parameters may drop the scope's hold.
[[gnu::noinline]] bool call_local_operator(Evaluator& evaluator, Machine& machine, Code const& code, Value function)
{
    return call_code(evaluator, machine, code, function);
}

} // namespace

bool eval_code(Evaluator& evaluator, Machine& machine)
{
    // The arm lives in the program the step holds, which stays there until
    // the next Code step (or a native entry's step) replaces it: nothing
    // below reads the arm after that.
    Code const& code = *machine.step.code;
    if (machine.depth > MAX_DEPTH)
        return machine.fail(msg::depth_exceeded);
    switch (code.kind) {
    case Code::Kind::Form:
        machine.set_eval(code.form);
        return true;
    case Code::Kind::Variable: {
        Value const* value = find_variable(evaluator, code, *machine.scope);
        if (!value)
            return machine.fail_unbound(code.form.as_name());
        machine.set_return(*value);
        return true;
    }
    case Code::Kind::Constant:
        machine.set_return(code.form);
        return true;
    case Code::Kind::Call:
        break;
    }

    // What eval_form does with a call of a symbol, the operand list read.
    Pair& site = code.form.as_pair();
    if (site.expansion_valid()) {
        machine.set_eval(code.form);
        return true;
    }
    if (machine.depth >= MAX_DEPTH)
        return machine.fail(msg::depth_exceeded);
    Name const& head = site.car().as_name();
    if (Value const* local = machine.scope->find_hinted(head, code.bits, code.hint))
        return call_local_operator(evaluator, machine, code, *local);
    // A global operator stays in its cell: nothing the call does before the
    // closure's native entry changes a binding.
    Value const* global = evaluator.globals().lookup(head, code.global);
    if (!global)
        return machine.fail_unbound(head);
    return call_code(evaluator, machine, code, *global);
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
    auto shape = operator_kind(machine, function);
    if (!shape)
        return false;
    Value const* kind = *shape;
    if (!kind || !is_lit(function.car()))
        return machine.fail(msg::expected_callable);
    if (kind->is_symbol("mac")) {
        machine.push(Continuation::EvaluateResult);
        machine.set_apply(third_of(function), std::move(arguments));
        return true;
    }
    if (!kind->is_symbol("prim"))
        return machine.fail(msg::expected_callable);
    auto resolved = evaluator.resolve_primitive(third_of(function));
    if (!resolved)
        return machine.fail(msg::unsupported_bel_primitive);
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
