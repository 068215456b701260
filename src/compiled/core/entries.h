// Native entries of the compiled core's own rows that do more than adapt one
// translation: the bootstrap expanders, cadr, the character class of the
// plain-word reader, the break and word helpers of the reader, and the
// repl-fold loop.
#pragma once

#include "compiled/forward.h"
#include "machine/step.h"

#include <span>

namespace vorl::evaluator {
class Evaluator;
}

namespace vorl::compiled::core {

// (parameters body): (vorl-closure PARAMETERS BODY), or the error of
// invalid-bootstrap-parameters.
NativeOutcome entry_bootstrap_expand_fn(Evaluator& evaluator, std::span<Value const> arguments);
// clauses: every argument is one clause.
NativeOutcome entry_bootstrap_expand_if(Evaluator& evaluator, std::span<Value const> arguments);
// (pattern value body): ((fn (PATTERN) BODY) VALUE).
NativeOutcome entry_bootstrap_expand_let(Evaluator& evaluator, std::span<Value const> arguments);
NativeOutcome entry_cadr(Evaluator& evaluator, std::span<Value const> arguments);
// (c): t for A to Z, a to z and _, nil for every other value.
NativeOutcome entry_alphabetic_character(Evaluator& evaluator, std::span<Value const> arguments);
// (c): t for nil, else whether c is a break character.
NativeOutcome entry_repl_break(Evaluator& evaluator, std::span<Value const> arguments);
// (source): the word span of source with nothing read before.
NativeOutcome entry_reader_word(Evaluator& evaluator, std::span<Value const> arguments);

// (function state items): the state at once for no items; else a fold that
// the machine runs, declining when function is not a host closure or
// repl-fold is not the definition the fold resumes.
NativeOutcome try_repl_fold(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::compiled::core
