// The host operations that Bel code of the document REPL and of the library
// reaches through the primitive vorl/repl-host: evaluating a form as a
// top-level form of a block kind, taking the values that nested loads queued,
// giving forms a site, making symbols from text and a few character tests.
// Compiled library code calls host() directly with the primitive's arguments.
#pragma once

#include "value/value.h"
#include "support/result.h"
#include "evaluator/forward.h"

#include <span>
#include <string>
#include <string_view>

namespace vorl::repl {

// (vorl/repl-host OPERATION OPERAND...): the operation named by the first
// argument with the operands after it. "missing REPL host operation" without
// a symbol first; "invalid REPL host call: NAME" for an unknown operation, a
// wrong operand count or an operand of the wrong kind.
Result<Value> host(evaluator::Evaluator& evaluator, std::span<Value const> arguments);

// The Bel string of [text] without a leading "Bel evaluator: ".
Value diagnostic(std::string_view text);

// Whether [value] is a character with the Unicode White_Space property.
bool space(Value const& value);

// The codes of the characters of [value], a newest-first list of bytes, in
// reading order; "expected a proper list" or "invalid REPL byte".
Result<std::string> editing_bytes(Value const& value);

} // namespace vorl::repl
