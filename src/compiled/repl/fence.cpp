// Each function takes the cars and cdrs its definition takes, in the same
// order, so a value that is not a list fails here exactly where it fails
// interpreted ("expected a pair").
#include "compiled/repl/fence.h"

#include "compiled/fields.h"
#include "compiled/literal_slots.h"
#include "value/bel_data.h"
#include "value/symbols.h"

namespace vorl::compiled::repl {

namespace {

// Walks both lists in step and answers a tail of the word itself, without copying. The prefix is
// tested for its end before the word, so a word as long as the prefix still matches: "ab" against
// "ab" gives (t . nil), "ab" against "abc" gives (t . "c"), and "abc" against "ab" gives nil. The
// t in front is what tells an exact match, whose rest is nil, from no match at all.
Result<Value> prefix(Value prefix, Value word)
{
    for (;;) {
        if (prefix.is_nil())
            return Value::pair(value::constant(value::sym::t), std::move(word));
        if (word.is_nil())
            return Value();
        if (!value::identical(TRY(car(prefix)), TRY(car(word))))
            return Value();
        prefix = TRY(cdr(prefix));
        word = TRY(cdr(word));
    }
}

// Equality is a prefix match with nothing left over. The arguments change places here, since
// prefix takes the expected text first. match.cdr() needs the nil test before it, as only a match
// is a pair.
Result<bool> word_is(Value const& word, Value const& expected)
{
    auto match = TRY(prefix(expected, word));
    return !match.is_nil() && match.cdr().is_nil();
}

// The end of the word is tested before its first character, so an empty rest counts as ticks only.
// Closing a fence with exactly as many ticks as opened it depends on that.
Result<bool> only_ticks(Value word)
{
    for (;;) {
        if (word.is_nil())
            return true;
        if (!is_character(TRY(car(word)), U'`'))
            return false;
        word = TRY(cdr(word));
    }
}

Result<bool> language_p(Value const& word)
{
    // All four letters and the tail are taken apart before any letter is compared, so a malformed
    // word fails even when its first letter already rules it out. The final test on the tail
    // refuses longer words such as "vorlx".
    auto c1 = TRY(car(word));
    auto rest = TRY(cdr(word));
    auto c2 = TRY(car(rest));
    rest = TRY(cdr(rest));
    auto c3 = TRY(car(rest));
    rest = TRY(cdr(rest));
    auto c4 = TRY(car(rest));
    auto more = TRY(cdr(rest));
    return (is_character(c1, U'v') || is_character(c1, U'V'))
        && (is_character(c2, U'o') || is_character(c2, U'O'))
        && (is_character(c3, U'r') || is_character(c3, U'R'))
        && (is_character(c4, U'l') || is_character(c4, U'L'))
        && more.is_nil();
}

// Folds the words from left to right into kind, name, bootstrap and runtime, whose starting values
// come from the caller. With no words left, the descriptor is built from those starting values
// alone.
Result<Value> directives(std::span<Value const> literals, Value words, Value kind, Value name, Value bootstrap, Value runtime)
{
    Value const code_kind = value::constant(value::sym::code);
    Value const example_kind = value::constant(value::sym::example);
    auto word_is_slot = [&](Value const& word, size_t slot) { return word_is(word, literal(literals, slot)); };
    auto begins = [&](Value const& word, size_t slot) { return prefix(literal(literals, slot), word); };
    while (!words.is_nil()) {
        auto word = TRY(car(words));
        // A pending word ends the whole walk with nil, whatever the earlier words have set, and
        // the words after it are not looked at.
        if (TRY(word_is_slot(word, lit::fence_pending)))
            return Value();
        words = TRY(cdr(words));
        // Example outranks code and is never given up once set, while code gives way to a later
        // example word. So "code example" and "example code" both end as example. A word that
        // names neither kind leaves an established kind alone, because the identity tests on kind
        // come first.
        if (value::identical(kind, example_kind) || TRY(word_is_slot(word, lit::fence_example)) || TRY(word_is_slot(word, lit::fence_type_example))
            || !TRY(begins(word, lit::fence_example_named)).is_nil())
            kind = example_kind;
        else if (value::identical(kind, code_kind) || TRY(word_is_slot(word, lit::fence_code)) || TRY(word_is_slot(word, lit::fence_type_code))
            || !TRY(begins(word, lit::fence_code_named)).is_nil())
            kind = code_kind;
        else
            kind = Value();
        // The first word that matches one of the four prefixes settles the name, and later ones
        // are ignored. What is kept is the whole (t . REST) answer of the prefix test, so a word
        // that ends right after the prefix still counts as a name, as (t).
        if (name.is_nil()) {
            for (size_t slot : { lit::fence_name_code, lit::fence_name_example, lit::fence_name_name, lit::fence_name_id }) {
                name = TRY(begins(word, slot));
                if (!name.is_nil())
                    break;
            }
        }
        if (bootstrap.is_nil())
            bootstrap = value::truth(TRY(word_is_slot(word, lit::fence_bootstrap)));
        if (runtime.is_nil())
            runtime = value::truth(TRY(word_is_slot(word, lit::fence_runtime)));
    }
    // For code, the runtime flag selects a descriptor of its own that carries the name but not the
    // bootstrap flag. An example descriptor carries neither flag.
    if (value::identical(kind, code_kind)) {
        if (!runtime.is_nil())
            return Value::list({ value::constant(value::sym::runtime), std::move(name) });
        return Value::list({ code_kind, std::move(name), std::move(bootstrap) });
    }
    if (value::identical(kind, example_kind))
        return Value::list({ example_kind, std::move(name) });
    return Value();
}

Result<Value> opening(std::span<Value const> literals, Value word, Value words, Value ticks)
{
    // Moves the leading backticks from the word onto ticks. The word may run out here, as in "```"
    // standing alone.
    while (is_character(TRY(car(word)), U'`')) {
        word = TRY(cdr(word));
        ticks = Value::pair(Value::character(U'`'), std::move(ticks));
    }
    // Fewer than three ticks open nothing: with two, the second cdr is nil, with three it still
    // holds one tick.
    if (TRY(cdr(TRY(cdr(ticks)))).is_nil())
        return Value();
    // Makes "```vorl code" and "``` vorl code" give the same tokens, by putting back what is left
    // of the first word only when something is left.
    Value tokens = word.is_nil() ? std::move(words) : Value::pair(std::move(word), std::move(words));
    auto language = TRY(car(tokens));
    Value descriptor;
    // A fence with another language, or none, still opens: the answer is (TICKS . nil), which is
    // not nil, so a caller can tell it from a line that opens no fence.
    if (!language.is_nil() && TRY(language_p(language)))
        descriptor = TRY(directives(literals, TRY(cdr(tokens)), {}, {}, {}, {}));
    return Value::pair(std::move(ticks), std::move(descriptor));
}

} // namespace

Result<Value> vorl_fence_line(std::span<Value const> literals, std::span<Value const> arguments)
{
    Value const& words = arguments[0];
    Value const& ticks = arguments[1];
    if (ticks.is_nil())
        return opening(literals, TRY(car(words)), TRY(cdr(words)), Value());
    // The open fence's ticks serve as the prefix, so a closing line needs at least as many, must
    // be a single word, and may go on with further ticks only. A fence opened with three is closed
    // by three or five ticks, but one opened with four is not closed by three.
    auto match = TRY(prefix(ticks, TRY(car(words))));
    if (match.is_nil() || !TRY(cdr(words)).is_nil())
        return Value();
    return value::truth(TRY(only_ticks(match.cdr())));
}

Result<Value> vorl_fence_opening(std::span<Value const> literals, std::span<Value const> arguments)
{
    return opening(literals, arguments[0], arguments[1], arguments[2]);
}

Result<Value> vorl_fence_directives(std::span<Value const> literals, std::span<Value const> arguments)
{
    return directives(literals, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4]);
}

Result<Value> vorl_fence_language_p(std::span<Value const> arguments) { return value::truth(TRY(language_p(arguments[0]))); }

Result<Value> vorl_fence_word_is(std::span<Value const> arguments) { return value::truth(TRY(word_is(arguments[0], arguments[1]))); }

Result<Value> vorl_fence_prefix(std::span<Value const> arguments) { return prefix(arguments[0], arguments[1]); }

Result<Value> vorl_fence_only_ticks(std::span<Value const> arguments) { return value::truth(TRY(only_ticks(arguments[0]))); }

} // namespace vorl::compiled::repl
