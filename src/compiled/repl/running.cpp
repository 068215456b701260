// Each entry takes the cars and cdrs its definition takes, and calls what it
// calls, in the same order, so that a malformed argument fails here where it
// fails interpreted: before or after the evaluation of user code alike.
#include "compiled/repl/running.h"

#include "compiled/adapters.h"
#include "compiled/fields.h"
#include "compiled/repl/outcomes.h"
#include "support/messages.h"
#include "compiled/host.h"
#include "value/bel_data.h"
#include "value/symbols.h"

namespace vorl::compiled::repl {

namespace {


// The state is a list of three whose first two elements are the transcript and the output, both
// newest first. Each branch answers a fresh list and hands the third element on unchanged. An
// error from a fold leaves through TRY, so no partly updated state is answered.
Result<Value> run_section(Evaluator& evaluator, Value const& state, Value const& section)
{
    if (is_symbol(TRY(car(section)), sym::text)) {
        auto saved = Value::pair(TRY(cadr(section)), TRY(car(state)));
        return Value::list({ std::move(saved), TRY(cadr(state)), TRY(caddr(state)) });
    }
    if (is_symbol(TRY(car(section)), sym::code)) {
        auto function = TRY(host::global_value(evaluator, "vorl/repl-code-form"));
        // The fold's state starts with ok in place of the transcript. Only its second element, the
        // output, is taken over afterwards.
        auto first = Value::list({ constant(sym::ok), TRY(cadr(state)), TRY(caddr(state)) });
        auto forms = TRY(car(TRY(caddr(section))));
        auto ran = TRY(host::runtime_call(evaluator, "repl-fold", { std::move(function), std::move(first), std::move(forms) }));
        auto saved = Value::pair(TRY(cadr(section)), TRY(car(state)));
        return Value::list({ std::move(saved), TRY(cadr(ran)), TRY(caddr(state)) });
    }
    // Every kind other than text and code is run as an example, so the kind must have been checked
    // before.
    auto function = TRY(host::global_value(evaluator, "vorl/repl-run-example"));
    // The nil in third place is the separator: the first example of a section gets no extra line
    // feed, and each recorded outcome sets it for the next.
    auto first = Value::list({ TRY(car(state)), TRY(cadr(state)), Value() });
    auto entries = TRY(car(TRY(caddr(section))));
    auto ran = TRY(host::runtime_call(evaluator, "repl-fold", { std::move(function), std::move(first), std::move(entries) }));
    // The text left after the last entry stands second in the section's third element. It is
    // pushed after the fold, on top of what the examples recorded.
    auto saved = Value::pair(TRY(cadr(TRY(caddr(section)))), TRY(car(ran)));
    return Value::list({ std::move(saved), TRY(cadr(ran)), TRY(caddr(state)) });
}

Result<Value> run_example(Evaluator& evaluator, Value const& state, Value const& entry)
{
    // Taken before the form is evaluated, since that can run user code. If the stamp no longer
    // holds afterwards, the finishing step is called by name instead of going straight to the
    // compiled function.
    auto stamp = host::native_stamp(evaluator);
    auto source = TRY(car(entry));
    Value const question[] = { constant(sym::example), TRY(cadr(entry)), TRY(caddr(entry)) };
    auto outcome = TRY(vorl_constant_result(question));
    // A nil answer means that identity could not settle the example, so only then is the form
    // evaluated.
    if (outcome.is_nil())
        outcome = TRY(host::runtime_call(evaluator, "vorl/evaluate-form", { question[0], question[1], question[2] }));
    if (!host::still_holds(evaluator, stamp))
        return host::runtime_call(evaluator, "vorl/repl-finish-example", { state, std::move(source), std::move(outcome) });
    Value const finish[] = { state, std::move(source), std::move(outcome) };
    return vorl_repl_finish_example(evaluator, finish);
}

} // namespace

Result<Value> vorl_constant_result(std::span<Value const> arguments)
{
    Value const& kind = arguments[0];
    Value const& form = arguments[1];
    Value const& expectation = arguments[2];
    if (!is_symbol(kind, sym::example) || !form.is_pair() || !is_symbol(form.car(), sym::quote))
        return Value();
    // Exactly one operand is required. (quote) and (quote a b) answer nil and are left to the
    // evaluation.
    Value const& operands = form.cdr();
    if (!operands.is_pair() || !operands.cdr().is_nil())
        return Value();
    Value const& value = operands.car();
    // With nothing expected there is nothing to compare, so any quoted value is the result, pairs
    // included.
    if (expectation.is_nil())
        return Value::list({ constant(sym::generated), value });
    // Identity cannot judge values of pair type, since two separate lists may have the same
    // contents. When either side is one, the evaluation has to decide.
    if (value::has_pair_type(value))
        return Value();
    auto expected = TRY(cadr(expectation));
    if (value::has_pair_type(expected))
        return Value();
    // Identity must agree with the marker. 'a => a and 'a ~=> b pass as checked, while 'a => b
    // compares false with true and answers nil, so a failed expectation is not reported from here.
    if (value::identical(value, expected) != is_symbol(TRY(car(expectation)), sym::equal))
        return Value();
    return Value::list({ constant(sym::checked), value });
}

NativeOutcome entry_evaluate_form(Evaluator&, std::span<Value const> arguments)
{
    auto result = vorl_constant_result(arguments);
    // Only a nil result declines. An error is passed on as the answer and does not fall back to
    // the definition.
    if (!result.is_error() && result.value().is_nil())
        return NativeOutcome::decline();
    return native_answer(std::move(result));
}

NativeOutcome entry_repl_run_section(Evaluator& evaluator, std::span<Value const> arguments)
{
    return native_answer(run_section(evaluator, arguments[0], arguments[1]));
}

NativeOutcome entry_repl_run_example(Evaluator& evaluator, std::span<Value const> arguments)
{
    return native_answer(run_example(evaluator, arguments[0], arguments[1]));
}

} // namespace vorl::compiled::repl
