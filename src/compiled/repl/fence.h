// The compiled fence grammar: which line opens a fence, the descriptor its
// opening declares, and which line closes it. Each function translates the
// library definition of the same name and answers what it answers, sharing
// the same argument cells; every self tail call is a loop here. The directive
// words are compared with the definition's own string literals, taken from
// the literal vector.
#pragma once

#include "compiled/forward.h"
#include "support/result.h"
#include "value/value.h"

#include <span>

namespace vorl::compiled::repl {

// (words opening): with [opening] nil the fence the line opens, or nil; with
// the ticks of an open fence, t when the line closes it.
Result<Value> vorl_fence_line(std::span<Value const> literals, std::span<Value const> arguments);
// (word words ticks): (TICKS . DESCRIPTOR) for an opening line, else nil.
Result<Value> vorl_fence_opening(std::span<Value const> literals, std::span<Value const> arguments);
// (words kind name bootstrap runtime): the descriptor the directive words
// declare, or nil.
Result<Value> vorl_fence_directives(std::span<Value const> literals, std::span<Value const> arguments);
// (word): t for the language word, vorl in any mix of letter cases.
Result<Value> vorl_fence_language_p(std::span<Value const> arguments);
// (word expected): t when [word] holds exactly the characters of [expected].
Result<Value> vorl_fence_word_is(std::span<Value const> arguments);
// (prefix word): (t . REST) when [word] begins with [prefix], else nil.
Result<Value> vorl_fence_prefix(std::span<Value const> arguments);
// (word): t for a word of backticks only, the empty word included.
Result<Value> vorl_fence_only_ticks(std::span<Value const> arguments);

} // namespace vorl::compiled::repl
