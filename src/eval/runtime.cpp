// Running Bel from the host without the Bel-level evaluator: a form on the
// host machine, a Bel global applied by name, and printing through the Bel
// printer. Each call is a fresh machine run in a new empty scope at depth 0.
#include "eval/base/step.h"
#include "eval/evaluator.h"
#include "host/document_repl/bel_text.h"

namespace vorl::eval {

Result<Value> Evaluator::runtime_form(Value form)
{
    return run_step(base::Step::evaluating(std::move(form)), make_ref<Scope>());
}

Result<Value> Evaluator::runtime_call(std::string_view name, std::vector<Value> arguments)
{
    Value const* function = globals.find(name);
    if (!function)
        return Error("missing runtime function: " + std::string(name));
    return run_step(base::Step::applying(*function, std::move(arguments)), make_ref<Scope>());
}

Result<std::string> Evaluator::format_value(Value value)
{
    if (printer_running)
        return Error("Bel printer is already running");
    Value const* printer_globe = globals.find("vorl/printer-globe");
    if (!printer_globe || !printer_globe->is_pair())
        return Error("Bel printer was not initialized");
    printer_running = true;
    std::vector<Value> arguments;
    arguments.push_back(std::move(value));
    auto printed = runtime_call("vorl/print-text", std::move(arguments));
    printer_running = false;
    if (printed.is_error())
        return printed.release_error();
    return document_repl::bel_text(printed.value());
}

std::string Evaluator::error_text(Value value)
{
    Value const* printer_globe = globals.find("vorl/printer-globe");
    if (!printer_running && printer_globe && printer_globe->is_pair()) {
        bool is_symbol = value.is_nil() || value.is_symbol();
        std::string name = value.is_symbol() ? std::string(value.symbol_text()) : std::string("nil");
        auto printed = format_value(std::move(value));
        if (printed.ok())
            return printed.release_value();
        if (is_symbol)
            return name;
        return "could not print Bel error: " + printed.error().message;
    }
    if (value.is_symbol())
        return std::string(value.symbol_text());
    if (value.is_nil())
        return "nil";
    return "Bel raised an error before its printer was available";
}

} // namespace vorl::eval
