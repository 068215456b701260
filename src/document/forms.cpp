// One form of a document, and the checks of examples.
//
// Whether a value is shown, and how an example is judged, is Bel policy: the
// hook vorl/evaluate-form answers (STATUS VALUE) and the host only turns the
// status into an effect. Values that example-mode loads queued on the
// evaluator while the form ran are delivered before the form's own value, and
// also when the form fails.
#include "document/document.h"
#include "support/messages.h"

#include "value/bel_data.h"
#include "evaluator/evaluator.h"

namespace vorl::document {

namespace {

Result<void> deliver_loaded_outputs(evaluator::Evaluator& evaluator, ResultCallback const& callback)
{
    auto queued = std::move(evaluator.context().loaded_outputs);
    evaluator.context().loaded_outputs.clear();
    for (auto& value : queued)
        TRY(callback(evaluator, std::move(value)));
    return {};
}

Value expectation(Value expected, bool expect_equal)
{
    return value::list({ value::symbol(expect_equal ? "equal" : "different"), std::move(expected) });
}

} // namespace

Result<Value> evaluate_document_form(evaluator::Evaluator& evaluator, Value form, ResultCallback const& callback)
{
    if (evaluator.globals().find("vorl/evaluate-form")) {
        auto outcome = evaluate_form(evaluator, "code", std::move(form), Value::nil());
        TRY(deliver_loaded_outputs(evaluator, callback));
        if (outcome.is_error())
            return outcome.release_error();
        auto& result = outcome.value();
        if (result.status == "quiet")
            return std::move(result.value);
        if (result.status == "visible") {
            TRY(callback(evaluator, result.value));
            return std::move(result.value);
        }
        return Error(msg::bel_evaluator(TRY(value::bel_text(result.value))));
    }
    bool shown = TRY(evaluator.document_output(form));
    auto value = TRY(evaluator.evaluate_bel(std::move(form)));
    if (shown)
        TRY(callback(evaluator, value));
    return value;
}

Result<Outcome> evaluate_form(evaluator::Evaluator& evaluator, std::string_view kind, Value form, Value expectation)
{
    std::vector<Value> arguments;
    arguments.push_back(value::symbol(kind));
    arguments.push_back(std::move(form));
    arguments.push_back(std::move(expectation));
    auto answer = TRY(evaluator.runtime_call("vorl/evaluate-form", std::move(arguments)));
    auto parts = TRY(value::proper_list(answer));
    if (parts.size() != 2 || !parts[0].is_symbol())
        return Error(msg::invalid_vorl_form_result);
    return Outcome { std::string(parts[0].symbol_text()), std::move(parts[1]) };
}

Result<void> check_value(evaluator::Evaluator& evaluator, Value actual, Value expected, bool expect_equal)
{
    bool equal = TRY(evaluator.values_equal(actual, expected));
    if (equal == expect_equal)
        return {};
    std::vector<Value> arguments;
    arguments.push_back(std::move(actual));
    arguments.push_back(expectation(std::move(expected), expect_equal));
    auto text = TRY(evaluator.runtime_call("vorl/expectation-error", std::move(arguments)));
    return Error(TRY(value::bel_text(text)));
}

Result<void> check_expectation(evaluator::Evaluator& evaluator, Value form, Value expected, bool expect_equal)
{
    auto outcome = TRY(evaluate_form(evaluator, "example", std::move(form), expectation(std::move(expected), expect_equal)));
    if (outcome.status == "checked")
        return {};
    return Error(TRY(value::bel_text(outcome.value)));
}

} // namespace vorl::document
