// The conversion of a Bel string (a proper list of characters) to UTF-8 text,
// used wherever the host takes text from Bel code: paths, shell commands,
// Codex requests, REPL and document text.
#pragma once

#include "bootstrap/value.h"
#include "common/result.h"

#include <string>

namespace vorl::document_repl {

// The text of the characters of [value]. Fails with "expected a proper list"
// when [value] is not a proper list, then with "expected REPL text" at the
// first element that is not a character.
Result<std::string> bel_text(Value const& value);

} // namespace vorl::document_repl
