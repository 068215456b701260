// The guarded library call (F ARGS STACK ENV) of vorl/fast-library: the
// Bel-level evaluator offers the application of the Bel closure F to the host
// before interpreting it. The host runs its replacement of F only while the
// snapshot still describes the library: the compiled library is active with
// both stamps, no unusual dynamic binding is in effect and the environment
// still binds every definition the snapshot relies on, and ARGS is a proper
// list. Otherwise, and when the replacement fails, the answer is nil and F
// is interpreted. A function argument is handed to the replacement as a
// host function: a recorded predicate, a core primitive, or a small Bel
// closure the host can run (host_callback.h).
#include "machine/primitives/fast_library.h"

#include "machine/primitives/host_callback.h"

#include "value/bel_data.h"
#include "value/pair.h"
#include "machine/step.h"
#include "evaluator/accelerated.h"
#include "evaluator/evaluator.h"

#include <string_view>

namespace vorl::machine {

namespace {

// Whether [environment] is one the snapshot describes for the library
// function [name].
bool environment_holds(Evaluator& evaluator, evaluator::accelerated::Row const& row, Value const& environment)
{
    Value const* printer_globe = marker_global(evaluator, Marker::printer_globe);
    if (printer_globe && value::identical(environment, *printer_globe))
        return true;
    Value const* globe = marker_global(evaluator, Marker::globe);
    if (!globe || !value::identical(environment, *globe))
        return false;
    // The reader functions the stream guard covers answer to it alone.
    bool streams = row.uses_as(evaluator::accelerated::reader) && row.stream;
    evaluator::library::LibraryGuard& guard = streams ? evaluator.library().stream_guard : evaluator.library().library_guard;
    return guard.matches(evaluator.generation(), environment);
}

} // namespace

Result<Value> guarded_call(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& function = arguments[0];
    Value const& call_arguments = arguments[1];
    Value const& stack = arguments[2];
    Value const& environment = arguments[3];

    evaluator::library::LibraryClosure const* recorded = evaluator.library().find(function);
    if (!recorded)
        return Value();
    // How the host serves it: the row of its name (a static of the list).
    auto const* row = evaluator::accelerated::find(recorded->name);
    if (!row)
        return Value();
    std::string_view name = row->name;
    // A copy: running the replacement may replace the snapshot.
    Value host = recorded->host;
    if (!evaluator.compiler_active())
        return Value();
    Value const* smark = marker_global(evaluator, Marker::smark);
    if (!smark || !evaluator.stack_index().ordinary(stack, *smark))
        return Value();
    if (!environment_holds(evaluator, *row, environment))
        return Value();

    // Arguments spread from a dotted or cyclic list (apply with an atom or
    // dotted last argument) are bound by the definition, which raises its
    // own error: atom-arg, overargs or the error of its body.
    auto listed = value::proper_list(call_arguments);
    if (listed.is_error())
        return Value();

    // A replacement in the guarded call's own convention.
    if (row->uses_as(evaluator::accelerated::reader)) {
        ArgumentVector reader_arguments { Value::symbol(Name::make(name)), call_arguments, stack, environment };
        return evaluator.run_step(Step::applying(std::move(host), std::move(reader_arguments)), make_ref<Scope>());
    }

    ArgumentVector values = listed.release_value();
    if (size_t index = size_t(row->function_argument); row->function_argument >= 0 && index < values.size()) {
        if (auto predicate = evaluator.library().predicate(values[index]))
            values[index] = std::move(*predicate);
        else if (auto callback = host_callback(evaluator, values[index], environment))
            values[index] = std::move(*callback);
    }
    auto result = evaluator.run_step(Step::applying(std::move(host), std::move(values)), make_ref<Scope>());
    if (result.is_error())
        return Value();
    Value value = result.release_value();
    // A replacement under another name answers in the call's convention.
    if (row->host_name() != name)
        return value;
    return Value::pair(std::move(value), Value());
}

} // namespace vorl::machine
