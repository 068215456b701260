// The compiled token and text-set helpers: the cycle test of a spine, token
// white space and the tokenizer behind tokens, character membership and the
// deduplication behind dedup, text equality and the entry search behind gets,
// and the test of text that the public reader reads as read does. Each
// translates the Bel definition of its name and answers what it answers; self
// tail calls are loops.
#pragma once

#include "compiled/forward.h"
#include "machine/step.h"
#include "support/result.h"
#include "value/value.h"

#include <span>

namespace vorl::evaluator {
class Evaluator;
}

namespace vorl::compiled::reader {

// (slow fast): nil when the spine of [fast] comes back to one of its own
// pairs, t for every atom and every finite spine.
Result<Value> vorl_finite_spine(std::span<Value const> arguments);
// (c): t for space, line feed, tab and carriage return, else nil.
Result<Value> vorl_token_whitespace(std::span<Value const> arguments);
// (letters words): [words] with the word of [letters] (newest first) in front.
Result<Value> vorl_finish_token(std::span<Value const> arguments);
// (text letters words): ((WORDS)) for a text, nil for anything else.
Result<Value> vorl_tokenize_characters(Evaluator& evaluator, std::span<Value const> arguments);
// (character choices): t when [character] is id to an element of [choices].
Result<Value> vorl_character_member(std::span<Value const> arguments);
// (text seen): ((CHARS)), each distinct character once, or nil.
Result<Value> vorl_dedup_characters(Evaluator& evaluator, std::span<Value const> arguments);
// (value text): t when [value] is a proper list whose elements are id to
// those of [text], in order.
Result<Value> vorl_equal_to_text(Evaluator& evaluator, std::span<Value const> arguments);
// (text): t when every element of [text] is token white space or a character
// of the alphabet in literal slot lit::simple_reader_characters, nil otherwise.
Result<Value> vorl_simple_reader_text(Evaluator& evaluator, std::span<Value const> arguments);

// The entries of vorl/tokens-default (text), vorl/dedup-default (text) and
// vorl/gets-text-entry (text entries), each carrying its definition.
NativeOutcome entry_tokens_default(Evaluator& evaluator, std::span<Value const> arguments);
NativeOutcome entry_dedup_default(Evaluator& evaluator, std::span<Value const> arguments);
NativeOutcome entry_gets_text_entry(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::compiled::reader
