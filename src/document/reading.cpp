/*
 * Calls the Bel reader functions through runtime_call and unpacks the lists they answer into host
 * values. Reading one form goes from read_one through reader_result; reading an example section
 * goes from read_examples through read_section. Errors raised by the calls themselves are passed
 * on unchanged.
 */
#include "document/reading.h"

#include "support/messages.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"

namespace vorl::document {

Value reader_budget()
{
    return Value::repeated(128, Value::nil());
}

Result<ReaderResult> reader_result(evaluator::Evaluator& evaluator, Value input, Value budget)
{
    std::vector<Value> arguments;
    arguments.push_back(std::move(input));
    arguments.push_back(std::move(budget));
    auto answer = TRY(evaluator.runtime_call("vorl/reader-form", std::move(arguments)));
    auto parts = TRY(value::proper_list(answer));
    // Exactly three parts are required, since all three are moved out below. The status name
    // itself is not checked here, so a caller must handle unknown ones.
    if (parts.size() != 3 || !parts[0].is_symbol())
        return Error(msg::invalid_interactive_reader_result);
    return ReaderResult { std::string(parts[0].symbol_text()), std::move(parts[1]), std::move(parts[2]) };
}

Result<Value> read_section(evaluator::Evaluator& evaluator, std::string_view kind, Value section)
{
    std::vector<Value> arguments;
    arguments.push_back(value::symbol(kind));
    arguments.push_back(std::move(section));
    // The answer is returned as it came; its shape is for the caller to check.
    return evaluator.runtime_call("vorl/repl-read", std::move(arguments));
}

Result<std::vector<ExampleEntry>> read_examples(evaluator::Evaluator& evaluator, Value section)
{
    auto answer = TRY(read_section(evaluator, "example", std::move(section)));
    auto parts = TRY(value::proper_list(answer));
    if (parts.size() < 2)
        return Error(msg::invalid_example_reader_result);
    // For any other status the second part is taken as the error text.
    if (!parts[0].is_symbol("ok"))
        return Error(TRY(value::bel_text(parts[1])));
    auto read = TRY(value::proper_list(parts[1]));
    // The entries are the first element of this list, so it must not be empty.
    if (read.empty())
        return Error(msg::invalid_example_reader_result);
    std::vector<ExampleEntry> entries;
    for (auto const& entry : TRY(value::proper_list(read[0]))) {
        auto fields = TRY(value::proper_list(entry));
        if (fields.size() < 3)
            return Error(msg::invalid_example_reader_result);
        // The first field is skipped and fields after the third are ignored.
        entries.push_back(ExampleEntry { std::move(fields[1]), std::move(fields[2]) });
    }
    return entries;
}

Result<Value> read_one(evaluator::Evaluator& evaluator, std::string_view text)
{
    auto result = TRY(reader_result(evaluator, value::text_value(text), reader_budget()));
    if (result.status == "ok") {
        std::vector<Value> arguments;
        arguments.push_back(std::move(result.rest));
        auto rest = TRY(evaluator.runtime_call("vorl/reader-skip", std::move(arguments)));
        // Input left after the skip means a second expression: "1 2" fails here instead of
        // silently dropping the 2.
        if (!rest.is_nil())
            return Error(msg::expected_exactly_one_bel_expression);
        return std::move(result.value);
    }
    if (result.status == "eof")
        return Error(msg::expected_bel_expression);
    // With these two statuses the value carries the message, not a form.
    if (result.status == "invalid" || result.status == "incomplete")
        return Error(TRY(value::bel_text(result.value)));
    return Error(msg::invalid_bel_reader_status);
}

} // namespace vorl::document
