/*
 * Passes each request from compiled code straight to the Evaluator it is given, so that callers
 * depend on these few functions and not on the evaluator's own header. No state is kept here:
 * globals, literals, hooks, stamps and guards are reached through the evaluator at the time of the
 * call. A global can be had as a pointer into the table or, through global_value, as a Value or an
 * error, and argument vectors are moved on to the machine that runs the call.
 */
#include "compiled/host.h"
#include "support/messages.h"

#include "compiled/literal_slots.h"
#include "evaluator/evaluator.h"

namespace vorl::compiled::host {

Value const* find_global(Evaluator& evaluator, std::string_view name) { return evaluator.globals().find(name); }

Value const* find_global(Evaluator& evaluator, Name const& name) { return evaluator.globals().find(name); }

// Hands back a Value of its own, so the result outlives a later insert into the table, which the
// pointer from find_global does not.
Result<Value> global_value(Evaluator& evaluator, std::string_view name)
{
    Value const* value = evaluator.globals().find(name);
    if (!value)
        return Error(msg::unbound_symbol(name));
    return *value;
}

Result<Value> global_value(Evaluator& evaluator, Name const& name)
{
    Value const* value = evaluator.globals().find(name);
    if (!value)
        return Error(msg::unbound_symbol(name.text()));
    return *value;
}

std::span<Value const> literals(Evaluator& evaluator) { return evaluator.literals(); }

Value literal(Evaluator& evaluator, size_t slot) { return compiled::literal(evaluator.literals(), slot); }

Result<Value> runtime_call(Evaluator& evaluator, std::string_view name, std::vector<Value> arguments)
{
    return evaluator.runtime_call(name, std::move(arguments));
}

Result<Value> apply(Evaluator& evaluator, Value const& function, std::vector<Value> arguments)
{
    return evaluator.apply(function, std::move(arguments));
}

Result<Value> run_step(Evaluator& evaluator, Step step) { return evaluator.run_step(std::move(step), make_ref<evaluator::Scope>()); }

std::string error_text(Evaluator& evaluator, Value value) { return evaluator.error_text(std::move(value)); }

Result<Value> repl_host(Evaluator& evaluator, std::span<Value const> arguments)
{
    // The hook is optional, so it is tested before the call and its absence becomes an ordinary
    // error.
    auto host = evaluator.hooks().repl_host;
    if (!host)
        return Error(msg::repl_host_not_installed);
    return host(evaluator, arguments);
}

evaluator::NativeStamp native_stamp(Evaluator& evaluator) { return evaluator.native_stamp(); }

bool still_holds(Evaluator& evaluator, evaluator::NativeStamp stamp) { return evaluator.still_holds(stamp); }

std::optional<Value> public_cell(Evaluator& evaluator, Value const& name, Value const& environment)
{
    return evaluator.public_cell(name, environment);
}

std::optional<Value> stack_binding(Evaluator& evaluator, Value const& variable, Value const& stack, Value const& smark)
{
    return evaluator.stack_index().binding(variable, stack, smark);
}

bool compiler_active(Evaluator& evaluator) { return evaluator.compiler_active(); }

bool library_holds(Evaluator& evaluator, Value const& globe)
{
    // The generation is read at the call, so the answer concerns the evaluator's present state and
    // should not be kept by the caller.
    return evaluator.library().library_guard.matches(evaluator.generation(), globe);
}

bool library_function_holds(Evaluator& evaluator, std::string_view name, Value const& globe)
{
    return evaluator.library().function_holds(evaluator.globals(), name, evaluator.generation(), globe);
}

} // namespace vorl::compiled::host
