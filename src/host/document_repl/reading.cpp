/*
 * Reads Bel expressions by calling reader functions by name through the evaluator, whose errors
 * pass up to the caller. read_one converts its text to a Bel value, takes one reader_result step
 * and acts on the status; read_section returns the answer of vorl/repl-read unchecked.
 */
#include "host/document_repl/reading.h"

#include "eval/bel_data.h"
#include "eval/evaluator.h"
#include "host/document_repl/bel_text.h"

namespace vorl::document_repl {

Value reader_budget()
{
    return Value::repeated(128, Value::nil());
}

Result<ReaderResult> reader_result(eval::Evaluator& evaluator, Value input, Value budget)
{
    std::vector<Value> arguments;
    arguments.push_back(std::move(input));
    arguments.push_back(std::move(budget));
    auto answer = TRY(evaluator.runtime_call("vorl/reader-form", std::move(arguments)));
    auto parts = TRY(eval::proper_list(answer));
    // The answer must be a list of status symbol, value and unread rest; the size test comes first
    // because the indexing relies on it.
    if (parts.size() != 3 || !parts[0].is_symbol())
        return Error("invalid interactive reader result");
    return ReaderResult { std::string(parts[0].symbol_text()), std::move(parts[1]), std::move(parts[2]) };
}

Result<Value> read_section(eval::Evaluator& evaluator, std::string_view kind, Value section)
{
    std::vector<Value> arguments;
    arguments.push_back(eval::symbol(kind));
    arguments.push_back(std::move(section));
    return evaluator.runtime_call("vorl/repl-read", std::move(arguments));
}

Result<Value> read_one(eval::Evaluator& evaluator, std::string_view text)
{
    auto result = TRY(reader_result(evaluator, eval::text_value(text), reader_budget()));
    if (result.status == "ok") {
        std::vector<Value> arguments;
        arguments.push_back(std::move(result.rest));
        // What vorl/reader-skip leaves must be nil, so a second expression after the first is
        // refused.
        auto rest = TRY(evaluator.runtime_call("vorl/reader-skip", std::move(arguments)));
        if (!rest.is_nil())
            return Error("expected exactly one Bel expression");
        return std::move(result.value);
    }
    if (result.status == "eof")
        return Error("expected a Bel expression");
    // For these two statuses the value slot carries the message as a Bel string; if it is not one,
    // bel_text's own error is returned.
    if (result.status == "invalid" || result.status == "incomplete")
        return Error(TRY(bel_text(result.value)));
    return Error("invalid Bel reader status");
}

} // namespace vorl::document_repl
