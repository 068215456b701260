// Each function takes the cars and cdrs its definition takes, in the same
// order, so a value that is not a list fails here exactly where it fails
// interpreted ("expected a pair").
#include "compiled/repl/validation.h"

#include "compiled/adapters.h"
#include "compiled/fields.h"
#include "compiled/table.h"
#include "compiled/host.h"
#include "value/bel_data.h"
#include "value/symbols.h"

namespace vorl::compiled::repl {

namespace {

// The native entry of the row [name], or none.
NativeEntry row_entry(std::string_view name)
{
    for (auto const& row : TABLE) {
        if (row.name == name)
            return row.entry;
    }
    return nullptr;
}

// (vorl/repl-read KIND TEXT): by the row's entry while the table has one, as
// every compiled caller of a row does, else by name.
Result<Value> read_section(Evaluator& evaluator, Value kind, Value text)
{
    static NativeEntry const entry = row_entry("vorl/repl-read");
    if (!entry)
        return host::runtime_call(evaluator, "vorl/repl-read", { std::move(kind), std::move(text) });
    Value const arguments[] = { std::move(kind), std::move(text) };
    auto outcome = entry(evaluator, std::span<Value const>(arguments));
    switch (outcome.kind) {
    case NativeOutcome::Kind::Failure:
        return Error(std::move(outcome.error));
    case NativeOutcome::Kind::Decline:
        return host::runtime_call(evaluator, "vorl/repl-read", { arguments[0], arguments[1] });
    case NativeOutcome::Kind::Continue:
        break;
    }
    if (outcome.step.kind == Step::Kind::Return)
        return std::move(outcome.step.value);
    return host::run_step(evaluator, std::move(outcome.step));
}

} // namespace

Result<Value> vorl_repl_validate(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& state = arguments[0];
    Value const& section = arguments[1];
    if (!is_symbol(TRY(car(state)), sym::ok))
        return state;
    if (is_symbol(TRY(car(section)), sym::text))
        return Value::list({ constant(sym::ok), Value::pair(section, TRY(cadr(state))) });
    auto kind = TRY(car(section));
    auto result = TRY(read_section(evaluator, kind, TRY(cadr(section))));
    if (is_symbol(TRY(car(result)), sym::ok)) {
        auto text = TRY(cadr(section));
        auto read = TRY(cadr(result));
        auto validated = Value::list({ std::move(kind), std::move(text), std::move(read) });
        return Value::list({ constant(sym::ok), Value::pair(std::move(validated), TRY(cadr(state))) });
    }
    auto status = TRY(car(result));
    return Value::list({ std::move(status), TRY(cadr(result)) });
}

NativeOutcome entry_repl_validate_sections(Evaluator& evaluator, std::span<Value const> arguments)
{
    auto loop = [&]() -> Result<Value> {
        Value state = arguments[0];
        Value sections = arguments[1];
        while (!sections.is_nil()) {
            Value const step[] = { std::move(state), TRY(car(sections)) };
            state = TRY(vorl_repl_validate(evaluator, step));
            sections = TRY(cdr(sections));
        }
        return state;
    };
    return native_answer(loop());
}

} // namespace vorl::compiled::repl
