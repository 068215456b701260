// The primitive vorl/fast-library: small services the Bel-level evaluator and
// the library ask of the host. Every shape it does not serve answers nil,
// which its callers read as "do the work yourself".
//
// The four-argument form (F ARGS STACK ENV) is the guarded library call: the
// Bel-level evaluator offers the application of the Bel closure F to the host
// before interpreting it. The host runs its replacement of F only while the
// snapshot still describes the library: the compiled library is active with
// both stamps, no unusual dynamic binding is in effect and the environment
// still binds every definition the snapshot relies on. Otherwise, and when
// the replacement fails, the answer is nil and F is interpreted.
#include "machine/primitives/primitives.h"

#include "value/pair.h"
#include "machine/primitives/streams.h"
#include "machine/step.h"
#include "value/syntax.h"
#include "evaluator/evaluator.h"

#include <string>
#include <variant>

namespace vorl::machine {

namespace {

// Library functions whose replacement takes (NAME ARGS STACK ENV) and answers
// in the guarded call's convention itself, failures included.
bool reader_name(std::string_view name)
{
    return name == "read" || name == "rdc" || name == "peek" || name == "bitc";
}

bool stream_name(std::string_view name)
{
    return name == "rdc" || name == "peek" || name == "bitc";
}

// The position of the function argument of the library function [name] that
// may be replaced by a host predicate, if it has one.
std::optional<size_t> function_argument(std::string_view name)
{
    for (std::string_view first : { "map", "all", "reduce", "find", "keep", "some" }) {
        if (name == first)
            return 0;
    }
    for (std::string_view third : { "mem", "get", "caris", "begins" }) {
        if (name == third)
            return 2;
    }
    return std::nullopt;
}

// Whether [environment] is one the snapshot describes for the library
// function [name].
bool environment_holds(Evaluator& evaluator, std::string_view name, Value const& environment)
{
    Value const* printer_globe = evaluator.globals().find("vorl/printer-globe");
    if (printer_globe && value::identical(environment, *printer_globe))
        return true;
    Value const* globe = evaluator.globals().find("globe");
    if (!globe || !value::identical(environment, *globe))
        return false;
    evaluator::library::LibraryGuard& guard = stream_name(name) ? evaluator.library().stream_guard : evaluator.library().library_guard;
    return guard.matches(evaluator.generation(), environment);
}

Result<Value> guarded_call(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& function = arguments[0];
    Value const& call_arguments = arguments[1];
    Value const& stack = arguments[2];
    Value const& environment = arguments[3];

    evaluator::library::LibraryClosure const* recorded = evaluator.library().find(function);
    if (!recorded)
        return Value();
    // Copies: running the replacement may replace the snapshot.
    std::string name(recorded->name);
    Value host = recorded->host;
    if (!evaluator.compiler_active())
        return Value();
    Value const* smark = evaluator.globals().find("smark");
    if (!smark || !evaluator::library::ordinary_stack(stack, *smark))
        return Value();
    if (!environment_holds(evaluator, name, environment))
        return Value();

    if (reader_name(name)) {
        ArgumentVector reader_arguments { Value::symbol(Name::make(name)), call_arguments, stack, environment };
        return evaluator.run_step(Step::applying(std::move(host), std::move(reader_arguments)), make_ref<Scope>());
    }

    ArgumentVector values = TRY(value::proper_list(call_arguments));
    if (auto index = function_argument(name); index && *index < values.size()) {
        if (auto predicate = evaluator.library().predicate(values[*index]))
            values[*index] = std::move(*predicate);
    }
    auto result = evaluator.run_step(Step::applying(std::move(host), std::move(values)), make_ref<Scope>());
    if (result.is_error())
        return Value();
    Value value = result.release_value();
    if (evaluator::library::has_alias(name))
        return value;
    return Value::pair(std::move(value), Value());
}

} // namespace

Result<Value> primitive_fast_library(Evaluator& evaluator, std::span<Value const> arguments)
{
    if (arguments.size() == 4 && arguments[0].is_pair())
        return guarded_call(evaluator, arguments);
    if (arguments.empty() || !arguments[0].is_symbol())
        return Value();
    Value const& operation = arguments[0];
    if (arguments.size() == 2) {
        if (operation.is_symbol("data-cell"))
            return value::truth(arguments[1].is_pair() && !arguments[1].as_pair().is_library_cell());
        if (operation.is_symbol("wait-input"))
            return fast_library_wait_input(evaluator, arguments[1]);
    } else if (arguments.size() == 3) {
        if (operation.is_symbol("find-binding")) {
            if (auto cell = evaluator.public_cell(arguments[1], arguments[2]))
                return *cell;
            return value::binding_before_cycle(arguments[1], arguments[2]);
        }
        if (operation.is_symbol("matches-syntax")) {
            uint32_t budget = value::MATCH_BUDGET;
            return value::truth(value::matches_syntax(arguments[1], arguments[2], budget));
        }
    }
    return Value();
}

} // namespace vorl::machine
