// The compiled text helpers that the dialect's reader shares with the REPL:
// white space, break characters, trivia, word spans, text between cursors and
// list reversal. Each translates the Bel definition of the same name in
// repl-reader.vorl.md and answers what it answers; every self tail call of a
// definition is a loop here, so no text length reaches the C++ stack.
#pragma once

#include "compiled/forward.h"
#include "value/value.h"
#include "support/result.h"

#include <span>

namespace vorl::compiled::reader {

// Whether [c] is a character with the Unicode White_Space property.
bool white_space_character(Value const& c);

// The break test of native code: true for nil and for break characters.
bool vorl_repl_break_predicate(Value const& c);

// (c): t for white space, else nil.
Result<Value> vorl_repl_space(std::span<Value const> arguments);
// (c): t for white space and the twelve break characters, else nil.
Result<Value> vorl_repl_break_character(std::span<Value const> arguments);
// (source): the first cursor of [source] not at white space.
Result<Value> vorl_repl_skip_space(std::span<Value const> arguments);
// (source): the cursor at the next line feed, or nil.
Result<Value> vorl_reader_skip_comment(std::span<Value const> arguments);
// (source): the first cursor past white space and comments.
Result<Value> vorl_reader_skip(std::span<Value const> arguments);
// (source reversed): (WORD REST), the word up to the next break after the
// characters of [reversed], newest first.
Result<Value> vorl_repl_word_span(std::span<Value const> arguments);
// (start end reversed): the characters from [start] up to [end] after those of
// [reversed]; stops at the end of [start] should [end] not be one of its tails.
Result<Value> vorl_repl_consumed_text(std::span<Value const> arguments);
// (items tail): the elements of [items] pushed onto [tail] in reverse order.
Result<Value> vorl_repl_reverse_onto(std::span<Value const> arguments);
// (items): a reversed copy of [items].
Result<Value> repl_reverse(std::span<Value const> arguments);
// (source): (ok STRING REST) for the string literal whose opening quote
// precedes [source], or (incomplete DETAIL nil); a backslash takes the next
// character literally. vorl/reader-string run to its end, built front to back.
Result<Value> vorl_reader_string(std::span<Value const> literals, std::span<Value const> arguments);

// The same walks on values, for the reader's own use.
Result<Value> skip_space(Value source);
Result<Value> skip_comment(Value source);
Result<Value> skip_trivia(Value source);
// (WORD REST) of a word span.
Result<Value> word_span(Value source, Value reversed);

} // namespace vorl::compiled::reader
