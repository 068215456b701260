// Cursors are tails of the input's own list and are never copied; words and
// rebuilt texts are gathered in a vector and made into a list once.
#include "compiled/reader/text.h"
#include "compiled/fields.h"

#include "compiled/literal_slots.h"

#include "value/symbols.h"
#include "value/bel_data.h"
#include "support/utf8.h"

#include <vector>

namespace vorl::compiled::reader {

namespace {


// Nil is not a character and so answers false here; the end of the input counts as a break only in
// vorl_repl_break_predicate.
bool break_character(Value const& c)
{
    if (!c.is_character())
        return false;
    switch (c.as_character()) {
    case U'(': case U')': case U'\'': case U'\\': case U'"': case U';': case U'[': case U']': case U'`': case U',':
    case U'\u00A6': case U'#':
        return true;
    default:
        return support::utf8::is_white_space(c.as_character());
    }
}

} // namespace

bool white_space_character(Value const& c) { return c.is_character() && support::utf8::is_white_space(c.as_character()); }

bool vorl_repl_break_predicate(Value const& c) { return c.is_nil() || break_character(c); }

Result<Value> vorl_repl_space(std::span<Value const> arguments)
{
    // A fresh symbol, as the host operation answers; symbols compare by name.
    return white_space_character(arguments[0]) ? value::symbol("t") : Value();
}

Result<Value> vorl_repl_break_character(std::span<Value const> arguments) { return value::truth(break_character(arguments[0])); }

// Needs no test for the end of the input: the car of nil is nil, which is not white space, so an
// exhausted source comes back as nil.
Result<Value> skip_space(Value source)
{
    for (;;) {
        auto c = TRY(value::pair_field(source, true));
        if (!white_space_character(c))
            return source;
        source = TRY(value::pair_field(source, false));
    }
}

Result<Value> skip_comment(Value source)
{
    // Here the nil test is needed: nil never matches the line feed and its cdr is nil again, so
    // the loop would not end on a comment that closes the input.
    while (!source.is_nil()) {
        auto c = TRY(value::pair_field(source, true));
        // The line feed stays in the source; skip_trivia passes it as white space in its next
        // round.
        if (is_character(c, U'\n'))
            break;
        source = TRY(value::pair_field(source, false));
    }
    return source;
}

// Alternates between white space and comments until neither is next. For " ;x", a line feed and
// "b", the first round skips the space and the comment, the second skips the line feed and stops
// at b.
Result<Value> skip_trivia(Value source)
{
    for (;;) {
        auto rest = TRY(skip_space(std::move(source)));
        auto c = TRY(value::pair_field(rest, true));
        if (!is_character(c, U';'))
            return rest;
        source = TRY(skip_comment(TRY(value::pair_field(rest, false))));
    }
}

// The characters of [reversed] were read earlier and go in front of the new ones: with (b a) and a
// source of "cd)" the word is (a b c d) and the rest starts at the parenthesis. A source already
// at a break consumes nothing, so the word may be empty.
Result<Value> word_span(Value source, Value reversed)
{
    std::vector<Value> taken;
    taken.reserve(16);
    for (;;) {
        auto c = TRY(value::pair_field(source, true));
        if (vorl_repl_break_predicate(c))
            break;
        taken.push_back(std::move(c));
        source = TRY(value::pair_field(source, false));
    }
    auto word = TRY(value::reverse_onto(std::move(reversed), Value::list(std::move(taken))));
    return Value::list({ std::move(word), std::move(source) });
}

Result<Value> vorl_repl_skip_space(std::span<Value const> arguments) { return skip_space(arguments[0]); }

Result<Value> vorl_reader_skip_comment(std::span<Value const> arguments) { return skip_comment(arguments[0]); }

Result<Value> vorl_reader_skip(std::span<Value const> arguments) { return skip_trivia(arguments[0]); }

Result<Value> vorl_repl_word_span(std::span<Value const> arguments) { return word_span(arguments[0], arguments[1]); }

Result<Value> vorl_repl_consumed_text(std::span<Value const> arguments)
{
    Value start = arguments[0];
    Value const& end = arguments[1];
    std::vector<Value> taken;
    taken.reserve(16);
    // The end is found by identity of the cursor, not by equal contents, so [end] has to be a tail
    // of this very list for the walk to stop there.
    while (!value::identical(start, end) && !start.is_nil()) {
        auto next = TRY(value::pair_field(start, false));
        taken.push_back(TRY(value::pair_field(start, true)));
        start = std::move(next);
    }
    return value::reverse_onto(arguments[2], Value::list(std::move(taken)));
}

Result<Value> vorl_repl_reverse_onto(std::span<Value const> arguments) { return value::reverse_onto(arguments[0], arguments[1]); }

Result<Value> repl_reverse(std::span<Value const> arguments) { return value::reverse_onto(arguments[0], Value()); }

Result<Value> vorl_reader_string(std::span<Value const> literals, std::span<Value const> arguments)
{
    // A slot beyond the literal vector gives a nil detail instead of an out-of-range read.
    auto incomplete = [&](lit::Slot slot) {
        Value detail = slot < literals.size() ? literals[slot] : Value();
        return Value::list({ constant(sym::incomplete), std::move(detail), Value() });
    };
    // The characters hang off a head cell as they are read, so no reversed
    // copy is ever made.
    Value head = Value::pair(Value(), Value());
    // Points at the cell that the next character is linked behind. The head cell itself holds no
    // character, so the string is its cdr, which is nil for an empty literal.
    Pair* last = &head.as_pair();
    Value source = arguments[0];
    for (;;) {
        Value c = TRY(value::pair_field(source, true));
        if (c.is_nil())
            return incomplete(lit::reader_unterminated_string);
        Value rest = TRY(value::pair_field(source, false));
        // Only an unescaped quote gets here as c, because the escape branch below consumes the
        // character after a backslash within the same round.
        if (is_character(c, U'"'))
            return Value::list({ constant(sym::ok), head.as_pair().cdr(), std::move(rest) });
        if (is_character(c, U'\\')) {
            if (rest.is_nil())
                return incomplete(lit::reader_unterminated_string_escape);
            // Replaces the backslash by the character behind it and moves past both, so a,
            // backslash, quote, b, quote reads as the three characters a, quote, b.
            c = TRY(value::pair_field(rest, true));
            rest = TRY(value::pair_field(rest, false));
        }
        Value cell = Value::pair(std::move(c), Value());
        // The address is taken before the cell is moved into the list, which then keeps the pair
        // alive while last points at it.
        Pair* next = &cell.as_pair();
        last->set_cdr(std::move(cell));
        last = next;
        source = std::move(rest);
    }
}

} // namespace vorl::compiled::reader
