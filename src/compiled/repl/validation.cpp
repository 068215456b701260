// Each function takes the cars and cdrs its definition takes, in the same
// order, so a value that is not a list fails here exactly where it fails
// interpreted ("expected a pair").
#include "compiled/repl/validation.h"

#include "compiled/adapters.h"
#include "compiled/fields.h"
#include "compiled/repl/reading.h"
#include "value/bel_data.h"
#include "value/symbols.h"

namespace vorl::compiled::repl {

Result<Value> vorl_repl_validate(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& state = arguments[0];
    Value const& section = arguments[1];
    if (!is_symbol(TRY(car(state)), sym::ok))
        return state;
    if (is_symbol(TRY(car(section)), sym::text))
        return Value::list({ constant(sym::ok), Value::pair(section, TRY(cadr(state))) });
    auto kind = TRY(car(section));
    Value const read_arguments[] = { kind, TRY(cadr(section)) };
    auto result = TRY(vorl_repl_read(evaluator, read_arguments));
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
