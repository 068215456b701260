// Every form of a section, and every expected form, is read with the same
// budget list, which the reader spends without changing. Cursors are tails of
// the section text itself; only the source texts of example entries are new.
#include "compiled/repl/reading.h"

#include "compiled/adapters.h"
#include "compiled/fields.h"
#include "compiled/host.h"
#include "compiled/reader/driver.h"
#include "compiled/reader/text.h"
#include "compiled/literal_slots.h"
#include "machine/primitives/primitives.h"
#include "value/bel_data.h"
#include "value/symbols.h"

namespace vorl::compiled::repl {

namespace {

// Matches character by character and keeps the character after the arrow in the rest: "~=> 5"
// gives (different . " 5"). Without the break test, a symbol that merely begins with the arrow,
// such as "=>x", would be taken for a marker instead of being read as the next form.
Result<Value> marker(Value const& start)
{
    bool different = is_character(TRY(car(start)), U'~');
    Value marker = different ? TRY(cdr(start)) : start;
    if (!is_character(TRY(car(marker)), U'='))
        return Value();
    auto arrow = TRY(cdr(marker));
    if (!is_character(TRY(car(arrow)), U'>'))
        return Value();
    auto end = TRY(cdr(arrow));
    if (!reader::vorl_repl_break_predicate(TRY(car(end))))
        return Value();
    return Value::pair(constant(different ? sym::different : sym::equal), std::move(end));
}

Result<Value> consumed_text(Value const& start, Value const& end)
{
    Value arguments[] = { start, end, Value() };
    return reader::vorl_repl_consumed_text(arguments);
}

// The answer of vorl/repl-read-example: (ok ENTRY END) when [ok], else
// (STATUS DETAIL), DETAIL standing in [entry].
struct ExampleRead {
    bool ok = false;
    Value status;
    Value entry;
    // Set only when ok is true. A failed read leaves it nil, and the entry point leaves it out of
    // its answer.
    Value end;
};

Result<ExampleRead> read_example(Evaluator& evaluator, Value const& cursor, Value const& budget, Value const& form, Value const& rest)
{
    // White space and other trivia are skipped only to look for the marker. The skipped position
    // is not kept when there is none.
    auto found = TRY(marker(TRY(reader::skip_trivia(rest))));
    if (found.is_nil()) {
        auto text = TRY(consumed_text(cursor, rest));
        // The entry ends at rest, before any trivia, so the text between two examples becomes the
        // beginning of the next entry's source and none of it is lost. The nil in third place says
        // that nothing was expected.
        return ExampleRead { true, constant(sym::ok), Value::list({ std::move(text), form, Value() }), rest };
    }
    auto expected = TRY(reader::vorl_reader_form_result(evaluator, TRY(cdr(found)), budget));
    if (is_symbol(expected.status, sym::ok)) {
        // With an expectation, the source text runs from the cursor through the expected form. For
        // "(f 1) => 2 (g)" the entry covers "(f 1) => 2" and the next one starts at " (g)".
        auto text = TRY(consumed_text(cursor, expected.rest));
        auto expectation = Value::list({ TRY(car(found)), std::move(expected.value) });
        return ExampleRead { true, constant(sym::ok), Value::list({ std::move(text), form, std::move(expectation) }), std::move(expected.rest) };
    }
    // The text ending after a marker is not the normal end of a section, so eof is turned into
    // incomplete here. Other reader failures keep their own status and detail.
    if (is_symbol(expected.status, sym::eof))
        return ExampleRead { false, constant(sym::incomplete), host::literal(evaluator, lit::repl_expected_expression), Value() };
    return ExampleRead { false, std::move(expected.status), std::move(expected.value), Value() };
}

// The caller's forms stand newest first, like those pushed here, which lets a single reversal at
// the end put all of them in reading order.
Result<Value> read_forms(Evaluator& evaluator, Value const& kind, Value cursor, Value const& budget, Value forms)
{
    bool const example = is_symbol(kind, sym::example);
    for (;;) {
        auto result = TRY(reader::vorl_reader_form_result(evaluator, cursor, budget));
        // The end of the text is the only successful way out. For examples the cursor still stands
        // where the last entry ended, so the answer includes the trailing text after it; for other
        // kinds its place holds nil.
        if (is_symbol(result.status, sym::eof)) {
            auto read = TRY(value::reverse_onto(std::move(forms), Value()));
            return Value::list({ constant(sym::ok), Value::list({ std::move(read), example ? std::move(cursor) : Value() }) });
        }
        // A failure answers at once with the reader's status and detail, and the forms read so far
        // are dropped.
        if (!is_symbol(result.status, sym::ok))
            return Value::list({ std::move(result.status), std::move(result.value) });
        if (!example) {
            forms = Value::pair(std::move(result.value), std::move(forms));
            cursor = std::move(result.rest);
            continue;
        }
        // The cursor must still be at the start of this entry, because its source text is cut from
        // there. It moves on only after the entry has been read.
        auto entry = TRY(read_example(evaluator, cursor, budget, result.value, result.rest));
        if (!entry.ok)
            return Value::list({ std::move(entry.status), std::move(entry.entry) });
        forms = Value::pair(std::move(entry.entry), std::move(forms));
        cursor = std::move(entry.end);
    }
}

} // namespace

Result<Value> vorl_repl_expectation_marker(std::span<Value const> arguments) { return marker(arguments[0]); }

Result<Value> vorl_repl_read(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value operation[] = { constant(sym::reader_budget) };
    // The budget is asked for once, before the first form, and a failure of the host ends the read
    // before any text is looked at.
    auto budget = TRY(machine::primitive_repl_host(evaluator, operation));
    return read_forms(evaluator, arguments[0], arguments[1], budget, Value());
}

Result<Value> vorl_repl_read_forms(Evaluator& evaluator, std::span<Value const> arguments)
{
    return read_forms(evaluator, arguments[0], arguments[1], arguments[2], arguments[3]);
}

NativeOutcome entry_repl_read_example(Evaluator& evaluator, std::span<Value const> arguments)
{
    auto read = read_example(evaluator, arguments[0], arguments[1], arguments[2], arguments[3]);
    if (read.is_error())
        return NativeOutcome::failure(read.error().message);
    auto& answer = read.value();
    // The internal record becomes the list the definition answers: three elements on success, two
    // on failure, where the entry field holds the detail.
    if (answer.ok)
        return NativeOutcome::value(Value::list({ std::move(answer.status), std::move(answer.entry), std::move(answer.end) }));
    return NativeOutcome::value(Value::list({ std::move(answer.status), std::move(answer.entry) }));
}

} // namespace vorl::compiled::repl
