/*
 * Folds the chunks of a submission into sections, one chunk per call. The scan state is (FENCE
 * BODY SECTIONS): FENCE is nil outside a fence, and BODY and SECTIONS both stand newest first. A
 * candidate line that opens or closes a fence turns the gathered body into a section, and any
 * other chunk is only pushed onto the body. Nothing is kept between calls, so the state answered
 * for one chunk has to be handed in with the next.
 */
#include "compiled/repl/sections.h"

#include "compiled/fields.h"
#include "compiled/repl/fence.h"
#include "support/messages.h"
#include "compiled/host.h"
#include "value/bel_data.h"
#include "value/symbols.h"

namespace vorl::compiled::repl {

namespace {

// Symbols are compared by identity, and whatever is neither code nor example, nil included, counts
// as text, so an unknown fence kind does not fail.
Value fence_kind(Value const& kind)
{
    if (value::identical(kind, value::constant(value::sym::code)) || value::identical(kind, value::constant(value::sym::example)))
        return kind;
    return value::constant(value::sym::text);
}

Result<Value> section(Evaluator& evaluator, Value kind, Value const& fragments)
{
    Value text;
    // Two or more fragments are turned into source order before joining, because flatten joins its
    // parts in the order given: (c b a) becomes (a b c) and then the text abc. One fragment needs
    // no joining and goes into the section as it is, without a copy.
    if (!TRY(cdr(fragments)).is_nil()) {
        Value parts[] = { TRY(value::reverse_onto(fragments, Value())) };
        text = TRY(vorl_repl_flatten(evaluator, parts));
    } else
        text = TRY(car(fragments));
    return Value::list({ std::move(kind), std::move(text) });
}

} // namespace

// The text is the first argument of reverse_onto and the accumulator the second, so pushing "cd"
// onto (b a) gives (d c b a).
Result<Value> vorl_repl_prepend_text(std::span<Value const> arguments) { return value::reverse_onto(arguments[1], arguments[0]); }

Result<Value> vorl_repl_flatten(Evaluator& evaluator, std::span<Value const> arguments)
{
    // Looked up by name on each call, so the fold uses whatever the global is bound to at that
    // moment; an unbound name is reported before any folding starts.
    Value const* prepend = host::find_global(evaluator, "vorl/repl-prepend-text");
    if (!prepend)
        return Error(msg::unbound_symbol("vorl/repl-prepend-text"));
    // The fold starts from nil and leaves the characters of all parts in reverse, so one last
    // reversal is needed. For ("ab" "cd") the accumulator goes (b a), then (d c b a), and the
    // answer is "abcd".
    auto joined = TRY(host::runtime_call(evaluator, "repl-fold", { *prepend, Value(), arguments[0] }));
    return value::reverse_onto(joined, Value());
}

// The kind is the second element of the fence; its first element is the opening that the scan
// compares closing lines with.
Result<Value> vorl_repl_fence_kind(std::span<Value const> arguments) { return fence_kind(TRY(car(TRY(cdr(arguments[0]))))); }

Result<Value> vorl_repl_section(Evaluator& evaluator, std::span<Value const> arguments) { return section(evaluator, arguments[0], arguments[1]); }

Result<Value> vorl_repl_scan(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& state = arguments[0];
    Value const& chunk = arguments[1];
    auto fence = TRY(car(state));
    auto state_rest = TRY(cdr(state));
    auto body = TRY(car(state_rest));
    auto sections = TRY(car(TRY(cdr(state_rest))));
    auto text = TRY(car(chunk));
    auto words = TRY(car(TRY(cdr(chunk))));
    // Asks whether the chunk's words form a fence line. A nil opening asks for a line that opens a
    // fence, otherwise for one that closes the given opening. Words are copied into the arguments,
    // so the lambda can be called without using them up.
    auto fence_line = [&](Value opening) -> Result<Value> {
        Value line_arguments[] = { words, std::move(opening) };
        return vorl_fence_line(host::literals(evaluator), line_arguments);
    };
    if (!fence.is_nil()) {
        // Inside a fence only a chunk with words can close it. A plain run has nil words and skips
        // the fence test.
        if (!words.is_nil() && !TRY(fence_line(TRY(car(fence)))).is_nil()) {
            // The closing line does not join the fence's body but becomes a text section of its
            // own. It is newer than the body, so it is pushed after the finished section and
            // stands in front of it.
            auto closing = Value::list({ value::constant(value::sym::text), std::move(text) });
            auto finished = TRY(section(evaluator, fence_kind(TRY(car(TRY(cdr(fence))))), body));
            return Value::list({ Value(), Value(), Value::pair(std::move(closing), Value::pair(std::move(finished), std::move(sections))) });
        }
        // A chunk that does not close the fence is body, even when it is a candidate line starting
        // with backticks. The fence itself is carried on unchanged.
        return Value::list({ std::move(fence), Value::pair(std::move(text), std::move(body)), std::move(sections) });
    }
    Value opening = words.is_nil() ? Value() : TRY(fence_line(Value()));
    if (!opening.is_nil()) {
        // The opening line is pushed onto the prose before it, so it ends that text section and
        // the new fence starts with an empty body. The prose section therefore has at least one
        // fragment, even when the fence opens the submission.
        auto prose = TRY(section(evaluator, value::constant(value::sym::text), Value::pair(std::move(text), std::move(body))));
        return Value::list({ std::move(opening), Value(), Value::pair(std::move(prose), std::move(sections)) });
    }
    // Outside a fence a candidate line that opens nothing is ordinary prose and is gathered like a
    // plain run.
    return Value::list({ Value(), Value::pair(std::move(text), std::move(body)), std::move(sections) });
}

} // namespace vorl::compiled::repl
