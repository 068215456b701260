// Each walk keeps the shape of its definition: partial results are the same
// lists the definition builds (letters and words newest first, reversed
// once at the end), so a malformed accumulator passed by a direct call fails
// where the definition fails. Type tests follow the type primitive: a host
// closure or primitive in a spine counts as a pair, and taking it apart fails.
#include "compiled/reader/tokens.h"

#include "compiled/adapters.h"
#include "compiled/literal_slots.h"
#include "support/messages.h"
#include "compiled/host.h"
#include "value/bel_data.h"
#include "value/symbols.h"

#include <optional>

namespace vorl::compiled::reader {

namespace {

bool token_white_space(Value const& c)
{
    if (!c.is_character())
        return false;
    char32_t const code = c.as_character();
    return code == U' ' || code == U'\n' || code == U'\t' || code == U'\r';
}

Result<bool> finite_spine(Value slow, Value fast)
{
    for (;;) {
        if (!value::has_pair_type(fast))
            return true;
        auto second = TRY(value::pair_field(fast, false));
        if (!value::has_pair_type(second))
            return true;
        auto next = TRY(value::pair_field(second, false));
        auto step = TRY(value::pair_field(slow, false));
        if (value::identical(step, next))
            return false;
        slow = std::move(step);
        fast = std::move(next);
    }
}

Result<Value> finish_token(Value const& letters, Value words)
{
    if (letters.is_nil())
        return words;
    return Value::pair(TRY(value::reverse_onto(letters, Value())), std::move(words));
}

Result<bool> character_member(Value const& character, Value const& choices)
{
    Value const* rest = &choices;
    while (!rest->is_nil()) {
        if (!rest->is_pair())
            return Error(msg::expected_pair);
        if (value::identical(rest->car(), character))
            return true;
        rest = &rest->cdr();
    }
    return false;
}

// The first element of [text] when it is a character; none for nil, an atom
// or another element, and the error of taking a host closure apart.
Result<std::optional<Value>> text_character(Value const& text)
{
    if (!value::has_pair_type(text))
        return std::optional<Value>();
    auto c = TRY(value::pair_field(text, true));
    if (!c.is_character())
        return std::optional<Value>();
    return std::optional<Value>(std::move(c));
}

Result<Value> tokenize(Value text, Value letters, Value words)
{
    for (;;) {
        if (text.is_nil()) {
            auto finished = TRY(finish_token(letters, std::move(words)));
            return Value::list({ TRY(value::reverse_onto(finished, Value())) });
        }
        auto c = TRY(text_character(text));
        if (!c)
            return Value();
        auto rest = TRY(value::pair_field(text, false));
        if (token_white_space(*c)) {
            words = TRY(finish_token(letters, std::move(words)));
            letters = Value();
        } else {
            letters = Value::pair(std::move(*c), std::move(letters));
        }
        text = std::move(rest);
    }
}

Result<Value> dedup(Value text, Value seen)
{
    for (;;) {
        if (text.is_nil())
            return Value::list({ TRY(value::reverse_onto(seen, Value())) });
        auto c = TRY(text_character(text));
        if (!c)
            return Value();
        if (!TRY(character_member(*c, seen)))
            seen = Value::pair(std::move(*c), std::move(seen));
        text = TRY(value::pair_field(text, false));
    }
}

enum class TextComparison : uint8_t {
    Equal,
    Different,
    Broken, // a car the definition cannot take: "expected a pair"
};

// Walks both lists in place, without taking references: this test runs for
// every entry of chars after every bit that the host reader reads.
TextComparison compare_text(Value const& value, Value const& text)
{
    Value const* left = &value;
    Value const* right = &text;
    for (;;) {
        if (right->is_nil())
            return left->is_nil() ? TextComparison::Equal : TextComparison::Different;
        if (!value::has_pair_type(*left))
            return TextComparison::Different;
        if (!left->is_pair() || !right->is_pair())
            return TextComparison::Broken; // the car of a host closure, or of an atom text
        Value const& a = left->car();
        Value const& b = right->car();
        bool const same = a.is_character() && b.is_character() ? a.as_character() == b.as_character() : value::identical(a, b);
        if (!same)
            return TextComparison::Different;
        left = &left->cdr();
        right = &right->cdr();
    }
}

Result<bool> equal_to_text(Value const& value, Value const& text)
{
    switch (compare_text(value, text)) {
    case TextComparison::Equal: return true;
    case TextComparison::Different: return false;
    case TextComparison::Broken: break;
    }
    return Error(msg::expected_pair);
}

// The common case first: a well-formed entry whose text differs from [text]
// in its first character is passed over with a few tests.
Result<Value> gets_text_entry(Value const& text, Value const& entries)
{
    bool const text_first = text.is_pair() && text.car().is_character();
    for (Value const* rest = &entries;; rest = &rest->cdr()) {
        if (rest->is_pair() && text_first) {
            Value const& entry = rest->car();
            if (entry.is_pair()) {
                Value const& value = entry.cdr();
                if (value.is_pair() && value.car().is_character()
                    && value.car().as_character() != text.car().as_character())
                    continue;
            }
        }
        if (rest->is_nil())
            return Value::list({ Value() });
        if (!value::has_pair_type(*rest))
            return Value();
        if (!rest->is_pair())
            return Error(msg::expected_pair);
        Value const& entry = rest->car();
        if (!value::has_pair_type(entry))
            return Value();
        if (!entry.is_pair())
            return Error(msg::expected_pair);
        switch (compare_text(entry.cdr(), text)) {
        case TextComparison::Equal: return Value::list({ entry });
        case TextComparison::Different: break;
        case TextComparison::Broken: return Error(msg::expected_pair);
        }
    }
}

} // namespace

Result<Value> vorl_finite_spine(std::span<Value const> arguments)
{
    return value::truth(TRY(finite_spine(arguments[0], arguments[1])));
}

Result<Value> vorl_token_whitespace(std::span<Value const> arguments) { return value::truth(token_white_space(arguments[0])); }

Result<Value> vorl_finish_token(std::span<Value const> arguments) { return finish_token(arguments[0], arguments[1]); }

Result<Value> vorl_tokenize_characters(Evaluator&, std::span<Value const> arguments)
{
    return tokenize(arguments[0], arguments[1], arguments[2]);
}

Result<Value> vorl_character_member(std::span<Value const> arguments)
{
    return value::truth(TRY(character_member(arguments[0], arguments[1])));
}

Result<Value> vorl_dedup_characters(Evaluator&, std::span<Value const> arguments) { return dedup(arguments[0], arguments[1]); }

Result<Value> vorl_equal_to_text(Evaluator&, std::span<Value const> arguments)
{
    return value::truth(TRY(equal_to_text(arguments[0], arguments[1])));
}

Result<Value> vorl_simple_reader_text(Evaluator& evaluator, std::span<Value const> arguments)
{
    auto const& literals = host::literals(evaluator);
    Value const alphabet = lit::simple_reader_characters < literals.size() ? literals[lit::simple_reader_characters] : Value();
    Value text = arguments[0];
    for (;;) {
        if (text.is_nil())
            return value::truth(true);
        if (!value::has_pair_type(text))
            return Value();
        auto c = TRY(value::pair_field(text, true));
        if (!token_white_space(c) && !TRY(character_member(c, alphabet)))
            return Value();
        text = TRY(value::pair_field(text, false));
    }
}

namespace {

// Nil for a list [list] whose spine is cyclic, else what [walk] answers.
template<typename Walk>
NativeOutcome on_finite_spine(Value const& list, Walk walk)
{
    auto finite = finite_spine(list, list);
    if (finite.is_error())
        return NativeOutcome::failure(finite.release_error().message);
    if (!finite.value())
        return NativeOutcome::value(Value());
    return native_answer(walk());
}

} // namespace

NativeOutcome entry_tokens_default(Evaluator&, std::span<Value const> arguments)
{
    return on_finite_spine(arguments[0], [&] { return tokenize(arguments[0], Value(), Value()); });
}

NativeOutcome entry_dedup_default(Evaluator&, std::span<Value const> arguments)
{
    return on_finite_spine(arguments[0], [&] { return dedup(arguments[0], Value()); });
}

NativeOutcome entry_gets_text_entry(Evaluator&, std::span<Value const> arguments)
{
    return native_answer(gets_text_entry(arguments[0], arguments[1]));
}

} // namespace vorl::compiled::reader
