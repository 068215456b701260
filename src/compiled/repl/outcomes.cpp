// Each function takes the cars and cdrs its definition takes, and calls what
// it calls, in the same order, so that a malformed argument fails here where
// it fails interpreted and after the same host operations.
#include "compiled/repl/outcomes.h"

#include "compiled/fields.h"
#include "compiled/literal_slots.h"
#include "support/messages.h"
#include "compiled/host.h"
#include "value/bel_data.h"
#include "value/symbols.h"

namespace vorl::compiled::repl {

namespace {

// A new text of one line feed.
Value line_feed() { return Value::pair(Value::character(U'\n'), Value()); }

Result<Value> loaded_output(Evaluator& evaluator)
{
    Value const operation[] = { constant(sym::loaded_output) };
    return host::repl_host(evaluator, std::span<Value const>(operation));
}

// Pushes one line per value, so the values (A B) on top of an output (O) give (B A O), each
// rendered and wrapped in a list of its own.
Result<Value> render_loaded(Evaluator& evaluator, Value values, Value output)
{
    while (!values.is_nil()) {
        // The tail is taken before the rendering call, so an improper list of values fails before
        // its last element is rendered.
        auto rest = TRY(cdr(values));
        auto rendered = TRY(host::runtime_call(evaluator, "vorl/repl-render", { TRY(car(values)) }));
        output = Value::pair(Value::list({ std::move(rendered) }), std::move(output));
        values = std::move(rest);
    }
    return output;
}

} // namespace

// The example state is (TRANSCRIPT OUTPUT SEPARATOR). The queued values are fetched and rendered
// first and pushed onto the output, which puts them before the example's own line once the
// newest-first list is read in order.
Result<Value> vorl_repl_finish_example(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& state = arguments[0];
    Value const& outcome = arguments[2];
    auto loaded = TRY(loaded_output(evaluator));
    auto output = TRY(render_loaded(evaluator, std::move(loaded), TRY(cadr(state))));
    auto transcript = TRY(car(state));
    auto separator = TRY(caddr(state));
    auto status = TRY(car(outcome));
    // Only a generated outcome holds a value that must be rendered. For the other statuses the
    // detail is passed on as it stands.
    auto detail = is_symbol(TRY(car(outcome)), sym::generated) ? TRY(host::runtime_call(evaluator, "vorl/repl-render", { TRY(cadr(outcome)) }))
                                                         : TRY(cadr(outcome));
    // The order of this array is the argument order that vorl_repl_example_result reads by index.
    Value const result[] = { std::move(transcript), std::move(output), arguments[1], std::move(separator), std::move(status), std::move(detail) };
    return vorl_repl_example_result(evaluator, result);
}

Result<Value> vorl_repl_example_result(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& transcript = arguments[0];
    Value const& output = arguments[1];
    Value const& source = arguments[2];
    Value const& separator = arguments[3];
    Value const& status = arguments[4];
    Value const& detail = arguments[5];
    // A line feed is wanted only when an example came before and the source does not begin with
    // one of its own. The source is not taken apart while the separator is nil.
    bool separate = !separator.is_nil() && !value::identical(TRY(car(source)), Value::character(U'\n'));
    Value prefix = separate ? Value::pair(line_feed(), transcript) : transcript;
    // Each outcome answers with t as the new separator, so the next example knows that it is not
    // the first. The display line goes on top of the output.
    auto answer = [&](Value saved, Value line) { return Value::list({ std::move(saved), Value::pair(std::move(line), output), constant(sym::t) }); };
    if (is_symbol(status, sym::generated)) {
        auto arrow = host::literal(evaluator, lit::repl_result_arrow);
        auto result = Value::list({ arrow, detail });
        auto saved = TRY(host::runtime_call(evaluator, "vorl/repl-saved-result", { detail }));
        // Pushed newest first, this reads in order as the source, a line feed, the arrow and the
        // saved result. The saved form goes to the transcript, while the display line above keeps
        // the rendered detail.
        auto pushed = Value::pair(std::move(saved), Value::pair(std::move(arrow), Value::pair(line_feed(), Value::pair(source, std::move(prefix)))));
        return answer(std::move(pushed), std::move(result));
    }
    if (is_symbol(status, sym::checked))
        return answer(Value::pair(source, std::move(prefix)), Value::list({ host::literal(evaluator, lit::repl_check_mark) }));
    // A mismatch still records the source in the transcript, but the detail goes to the display
    // only.
    if (status.is_symbol("mismatch"))
        return answer(Value::pair(source, std::move(prefix)), Value::list({ host::literal(evaluator, lit::repl_mismatch_prompt), detail }));
    // Any other status is shown as an error, and the source is left out of the transcript.
    return answer(std::move(prefix), Value::list({ host::literal(evaluator, lit::repl_error_prompt), detail }));
}

Result<Value> vorl_repl_render_loaded(Evaluator& evaluator, std::span<Value const> arguments)
{
    return render_loaded(evaluator, arguments[0], arguments[1]);
}

} // namespace vorl::compiled::repl
