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
// the replacement fails, the answer is nil and F is interpreted. A function
// argument is handed to the replacement as a host function: a recorded
// predicate, a core primitive, or a small Bel closure the host can run
// (host_callback.h).
#include "machine/primitives/primitives.h"

#include "machine/primitives/host_callback.h"

#include "value/pair.h"
#include "machine/primitives/streams.h"
#include "machine/step.h"
#include "value/syntax.h"
#include "evaluator/evaluator.h"

#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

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
    if (!smark || !evaluator.stack_index().ordinary(stack, *smark))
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
        else if (auto callback = host_callback(evaluator, values[*index], environment))
            values[*index] = std::move(*callback);
    }
    auto result = evaluator.run_step(Step::applying(std::move(host), std::move(values)), make_ref<Scope>());
    if (result.is_error())
        return Value();
    Value value = result.release_value();
    if (evaluator::library::has_alias(name))
        return value;
    return Value::pair(std::move(value), Value());
}

// Whether [count] is a finite proper list of t: vorl/printer-count-p.
bool printer_count(Value const& count)
{
    Value const* cell = &count;
    Value const* slow = &count;
    for (size_t steps = 1; cell->is_pair(); ++steps) {
        if (!cell->car().is_symbol("t"))
            return false;
        cell = &cell->cdr();
        if (steps % 2 == 0) {
            slow = &slow->cdr();
            if (cell->is_pair() && cell->object() == slow->object())
                return false;
        }
    }
    return cell->is_nil();
}

// Whether [part] is (SIGN N D), SIGN + or -, N and D counts, D not empty:
// vorl/printer-part-p.
bool printer_part(Value const& part)
{
    if (!part.is_pair() || !(part.car().is_symbol("+") || part.car().is_symbol("-")))
        return false;
    Value const& counts = part.cdr();
    if (!counts.is_pair() || !counts.cdr().is_pair() || !counts.cdr().cdr().is_nil())
        return false;
    Value const& denominator = counts.cdr().car();
    return !denominator.is_nil() && printer_count(counts.car()) && printer_count(denominator);
}

// Whether the pair [x] is a number as the printer sees one,
// (lit num REAL IMAGINARY): vorl/printer-number-p.
bool printer_number(Value const& x)
{
    if (!x.car().is_symbol("lit"))
        return false;
    Value const& rest = x.cdr();
    if (!rest.is_pair() || !rest.car().is_symbol("num"))
        return false;
    Value const& parts = rest.cdr();
    if (!parts.is_pair() || !parts.cdr().is_pair() || !parts.cdr().cdr().is_nil())
        return false;
    return printer_part(parts.car()) && printer_part(parts.cdr().car());
}

// The walk of vorl/printer-walk with identity sets: depth first, car before
// cdr, into every pair but numbers, each pair entered once. Answers the list
// of the pairs reached more than once, in the order the walk first reached
// them.
Value printer_shared(Value const& root)
{
    std::unordered_set<void const*> seen;
    std::unordered_set<void const*> shared;
    std::vector<Value const*> reached;
    std::vector<Value const*> todo { &root };
    while (!todo.empty()) {
        Value const* x = todo.back();
        todo.pop_back();
        if (!x->is_pair() || printer_number(*x))
            continue;
        if (!seen.insert(x->object()).second) {
            shared.insert(x->object());
            continue;
        }
        reached.push_back(x);
        todo.push_back(&x->cdr());
        todo.push_back(&x->car());
    }
    std::vector<Value> in_order;
    for (Value const* x : reached) {
        if (shared.contains(x->object()))
            in_order.push_back(*x);
    }
    return Value::list(std::move(in_order));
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
        // (SHARED), the pairs the printer labels, while the accelerations are on.
        if (operation.is_symbol("printer-shared")) {
            if (!std::holds_alternative<evaluator::CompilerActive>(evaluator.compiler()))
                return Value();
            return Value::pair(printer_shared(arguments[1]), Value());
        }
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
