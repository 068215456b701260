// Cars and cdrs go through pair_field, in the order the definitions take
// them, so a submission that is not a proper list fails with "expected a
// pair" where it fails interpreted. Only the line feed ends a line; elements
// that are not characters are neither line feeds, backticks nor white space.
#include "compiled/repl/splitting.h"

#include "compiled/adapters.h"
#include "compiled/fields.h"
#include "compiled/reader/text.h"
#include "value/bel_data.h"
#include "value/symbols.h"

#include <utility>
#include <vector>

namespace vorl::compiled::repl {

namespace {

// Both tests take any value, so the scans below can apply them to an element before knowing that
// it is a character.
bool line_feed(Value const& value) { return is_character(value, U'\n'); }
bool backtick(Value const& value) { return is_character(value, U'`'); }

// vorl/repl-line: the line from [first] pushed onto [reversed], and the rest.
Result<std::pair<Value, Value>> take_line(Value first, Value rest, Value reversed)
{
    // The loop stops with the last element of the line still in first, be it the line feed or the
    // final element of the source, and the return pushes it. The line thus keeps its line feed and
    // is never empty: from a, b, line feed, c the answer is (line feed, b, a) and the rest (c).
    while (!line_feed(first) && !rest.is_nil()) {
        reversed = Value::pair(std::move(first), std::move(reversed));
        first = TRY(car(rest));
        rest = TRY(cdr(rest));
    }
    return std::pair { Value::pair(std::move(first), std::move(reversed)), std::move(rest) };
}

// vorl/repl-text-word: [reversed] reversed, then [source] up to white space.
Result<std::pair<Value, Value>> text_word(Value source, Value const& reversed)
{
    // Elements are gathered in source order, so only the prefix in reversed has to be turned
    // round, and it ends up in front of them.
    std::vector<Value> taken;
    for (;;) {
        if (source.is_nil())
            break;
        auto head = TRY(car(source));
        // The white space is left in the source, so the cursor answered stands on it, or is nil
        // when the word ran to the end.
        if (reader::white_space_character(head))
            break;
        taken.push_back(std::move(head));
        source = TRY(cdr(source));
    }
    // With reversed as (b a) and the source starting c d and a space, the word is (a b c d).
    auto word = TRY(value::reverse_onto(reversed, Value::list(std::move(taken))));
    return std::pair { std::move(word), std::move(source) };
}

// Words are pushed newest first onto the words handed in and the whole list is reversed once at
// the end, so earlier words must also arrive newest first. Space is skipped before each word, and
// the end is tested after the skip, so trailing space adds no empty word.
Result<Value> words_of(Value source, Value words)
{
    for (;;) {
        auto start = TRY(reader::skip_space(std::move(source)));
        if (start.is_nil())
            return value::reverse_onto(std::move(words), Value());
        auto [word, rest] = TRY(text_word(std::move(start), Value()));
        words = Value::pair(std::move(word), std::move(words));
        source = std::move(rest);
    }
}

// vorl/repl-plain-run as one loop.
Result<Value> plain_run(Value source, Value line, Value before, Value reversed, Value const& leading_argument)
{
    // True while only white space has been seen since the last line feed. The caller supplies the
    // starting value, since the source may begin in the middle of a line.
    bool leading = !leading_argument.is_nil();
    while (!source.is_nil()) {
        auto head = TRY(car(source));
        if (line_feed(head)) {
            reversed = Value::pair(std::move(head), std::move(reversed));
            // Remembers the text up to and including this line feed, while line marks where the
            // next line starts. Later pushes make new pairs in front of reversed, so they leave
            // before as it was.
            before = reversed;
            source = TRY(cdr(source));
            line = source;
            leading = true;
            continue;
        }
        // Answers the snapshot and not reversed, because reversed may already hold the indentation
        // of this line. For x, line feed, two spaces and a backtick, the plain text ends at the
        // line feed and the two spaces stay with the candidate line.
        if (leading && backtick(head))
            return Value::list({ std::move(before), std::move(line) });
        // Once another element has been met, a backtick later in the same line no longer makes it
        // a candidate.
        leading = leading && reader::white_space_character(head);
        reversed = Value::pair(std::move(head), std::move(reversed));
        source = TRY(cdr(source));
    }
    // The source ran out without a candidate line, so everything read is plain and the cursor is
    // nil.
    return Value::list({ std::move(reversed), Value() });
}

} // namespace

// Each turn of the outer loop emits at most one plain chunk and one candidate line, then goes on
// after that line. For "hi", line feed, three backticks, line feed, "x", the first turn gives the
// plain chunk "hi" with its line feed and then the fence line, and the second turn gives "x" and
// returns.
Result<Value> vorl_repl_split_cursors(std::span<Value const> arguments)
{
    Value source = arguments[0];
    Value chunks = arguments[1];
    for (;;) {
        // One pass: the plain run from [start] up to the next candidate line.
        Value const start = source;
        Value scan = source;
        // Start of the line being scanned. When a backtick is found, the candidate begins here and
        // not at scan, which may already be past the indentation.
        Value line = source;
        bool leading = true;
        bool found = false;
        while (!scan.is_nil()) {
            auto head = TRY(car(scan));
            if (line_feed(head)) {
                scan = TRY(cdr(scan));
                line = scan;
                leading = true;
                continue;
            }
            if (leading && backtick(head)) {
                found = true;
                break;
            }
            leading = leading && reader::white_space_character(head);
            scan = TRY(cdr(scan));
        }
        // Nil stands for the end of the source, so a plain run without a following candidate
        // reaches to the end.
        Value const candidate = found ? line : Value();
        // Identical cursors mean there is no plain text: the candidate line comes first, or the
        // source is empty and nothing was found. Without this test an empty plain chunk would be
        // pushed. The comparison is by identity, so candidate has to be a cursor into the same
        // list as start.
        if (!value::identical(start, candidate)) {
            Value consumed[] = { start, candidate, Value() };
            auto plain = TRY(reader::vorl_repl_consumed_text(consumed));
            chunks = Value::pair(Value::list({ std::move(plain), Value() }), std::move(chunks));
        }
        if (!found)
            return value::reverse_onto(std::move(chunks), Value());
        // The car exists because a candidate holds at least its backtick. Taking the line consumes
        // at least that one element, so the outer loop moves forward on each turn.
        auto [reversed, rest] = TRY(take_line(TRY(car(candidate)), TRY(cdr(candidate)), Value()));
        auto text = TRY(value::reverse_onto(std::move(reversed), Value()));
        // The words are read from the line just cut out and not from the source, so the last word
        // cannot run on into the next line. The text is still needed for the chunk, so it is moved
        // only afterwards.
        auto words = TRY(words_of(text, Value()));
        chunks = Value::pair(Value::list({ std::move(text), std::move(words) }), std::move(chunks));
        source = std::move(rest);
    }
}

Result<Value> vorl_repl_line(std::span<Value const> arguments)
{
    auto [reversed, rest] = TRY(take_line(arguments[0], arguments[1], arguments[2]));
    return Value::list({ std::move(reversed), std::move(rest) });
}

Result<Value> vorl_repl_words(std::span<Value const> arguments) { return words_of(arguments[0], arguments[1]); }

Result<Value> vorl_repl_text_word(std::span<Value const> arguments)
{
    auto [word, rest] = TRY(text_word(arguments[0], arguments[1]));
    return Value::list({ std::move(word), std::move(rest) });
}

NativeOutcome try_vorl_repl_split_lines(Evaluator&, std::span<Value const> arguments)
{
    return native_answer(vorl_repl_split_cursors(arguments));
}

NativeOutcome entry_repl_lines(Evaluator&, std::span<Value const> arguments)
{
    // Starts with no earlier chunks, so the answer holds only those of this source.
    Value split[] = { arguments[0], Value() };
    return native_answer(vorl_repl_split_cursors(split));
}

NativeOutcome entry_repl_plain_run(Evaluator&, std::span<Value const> arguments)
{
    // The five arguments are source, line, before, reversed and leading, in that order; only
    // whether leading is nil matters.
    return native_answer(plain_run(arguments[0], arguments[1], arguments[2], arguments[3], arguments[4]));
}

} // namespace vorl::compiled::repl
