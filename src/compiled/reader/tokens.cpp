// Each walk keeps the shape of its definition: partial results are the same
// lists the definition builds (letters and words newest first, reversed
// once at the end), so a malformed accumulator passed by a direct call fails
// where the definition fails. Type tests follow the type primitive: a host
// closure or primitive in a spine counts as a pair, and taking it apart fails.
#include "compiled/reader/tokens.h"

#include "compiled/adapters.h"
#include "compiled/core/bridge.h"
#include "evaluator/evaluator.h"
#include "value/bel_data.h"
#include "value/symbols.h"

#include <optional>

namespace vorl::compiled::reader {

namespace {

constexpr size_t CONSTANT_T = 19;
constexpr size_t SIMPLE_READER_ALPHABET = 28;

Value truth(bool value) { return value ? constant(CONSTANT_T) : Value(); }

bool is_pair_kind(Value const& value) { return value.is_pair() || value.is_closure() || value.is_primitive(); }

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
        if (!is_pair_kind(fast))
            return true;
        auto second = TRY(pair_field(fast, false));
        if (!is_pair_kind(second))
            return true;
        auto next = TRY(pair_field(second, false));
        auto step = TRY(pair_field(slow, false));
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
    return Value::pair(TRY(core::bootstrap_reverse_onto(letters, Value())), std::move(words));
}

Result<bool> character_member(Value const& character, Value const& choices)
{
    Value const* rest = &choices;
    while (!rest->is_nil()) {
        if (!rest->is_pair())
            return Error("expected a pair");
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
    if (!is_pair_kind(text))
        return std::optional<Value>();
    auto c = TRY(pair_field(text, true));
    if (!c.is_character())
        return std::optional<Value>();
    return std::optional<Value>(std::move(c));
}

Result<Value> tokenize(Value text, Value letters, Value words)
{
    for (;;) {
        if (text.is_nil()) {
            auto finished = TRY(finish_token(letters, std::move(words)));
            return Value::list({ TRY(core::bootstrap_reverse_onto(finished, Value())) });
        }
        auto c = TRY(text_character(text));
        if (!c)
            return Value();
        auto rest = TRY(pair_field(text, false));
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
            return Value::list({ TRY(core::bootstrap_reverse_onto(seen, Value())) });
        auto c = TRY(text_character(text));
        if (!c)
            return Value();
        if (!TRY(character_member(*c, seen)))
            seen = Value::pair(std::move(*c), std::move(seen));
        text = TRY(pair_field(text, false));
    }
}

Result<bool> equal_to_text(Value const& value, Value const& text)
{
    Value const* left = &value;
    Value const* right = &text;
    for (;;) {
        if (right->is_nil())
            return left->is_nil();
        if (!is_pair_kind(*left))
            return false;
        auto a = TRY(pair_field(*left, true));
        auto b = TRY(pair_field(*right, true));
        if (!value::identical(a, b))
            return false;
        // Both are pairs now: a host closure failed above, and so did an atom text.
        left = &left->cdr();
        right = &right->cdr();
    }
}

Result<Value> gets_text_entry(Value const& text, Value entries)
{
    for (;;) {
        if (entries.is_nil())
            return Value::list({ Value() });
        if (!is_pair_kind(entries))
            return Value();
        auto entry = TRY(pair_field(entries, true));
        if (!is_pair_kind(entry))
            return Value();
        if (TRY(equal_to_text(TRY(pair_field(entry, false)), text)))
            return Value::list({ std::move(entry) });
        entries = TRY(pair_field(entries, false));
    }
}

} // namespace

Result<Value> vorl_finite_spine(std::span<Value const> arguments)
{
    return truth(TRY(finite_spine(arguments[0], arguments[1])));
}

Result<Value> vorl_token_whitespace(std::span<Value const> arguments) { return truth(token_white_space(arguments[0])); }

Result<Value> vorl_finish_token(std::span<Value const> arguments) { return finish_token(arguments[0], arguments[1]); }

Result<Value> vorl_tokenize_characters(Evaluator&, std::span<Value const> arguments)
{
    return tokenize(arguments[0], arguments[1], arguments[2]);
}

Result<Value> vorl_character_member(std::span<Value const> arguments)
{
    return truth(TRY(character_member(arguments[0], arguments[1])));
}

Result<Value> vorl_dedup_characters(Evaluator&, std::span<Value const> arguments) { return dedup(arguments[0], arguments[1]); }

Result<Value> vorl_equal_to_text(Evaluator&, std::span<Value const> arguments)
{
    return truth(TRY(equal_to_text(arguments[0], arguments[1])));
}

Result<Value> vorl_simple_reader_text(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const alphabet = SIMPLE_READER_ALPHABET < evaluator.literals.size() ? evaluator.literals[SIMPLE_READER_ALPHABET] : Value();
    Value text = arguments[0];
    for (;;) {
        if (text.is_nil())
            return truth(true);
        if (!is_pair_kind(text))
            return Value();
        auto c = TRY(pair_field(text, true));
        if (!token_white_space(c) && !TRY(character_member(c, alphabet)))
            return Value();
        text = TRY(pair_field(text, false));
    }
}

NativeOutcome entry_tokens_default(Evaluator&, std::span<Value const> arguments)
{
    auto finite = finite_spine(arguments[0], arguments[0]);
    if (finite.is_error())
        return NativeOutcome::failure(finite.release_error().message);
    if (!finite.value())
        return NativeOutcome::value(Value());
    return native_answer(tokenize(arguments[0], Value(), Value()));
}

NativeOutcome entry_dedup_default(Evaluator&, std::span<Value const> arguments)
{
    auto finite = finite_spine(arguments[0], arguments[0]);
    if (finite.is_error())
        return NativeOutcome::failure(finite.release_error().message);
    if (!finite.value())
        return NativeOutcome::value(Value());
    return native_answer(dedup(arguments[0], Value()));
}

NativeOutcome entry_gets_text_entry(Evaluator&, std::span<Value const> arguments)
{
    return native_answer(gets_text_entry(arguments[0], arguments[1]));
}

} // namespace vorl::compiled::reader
