// Writing the REPL's transcript to a file, and the call that reports the
// write back to the REPL's Bel side.
#pragma once

#include "support/result.h"
#include "value/value.h"

#include <string>
#include <vector>

namespace vorl::evaluator {
class Evaluator;
}

namespace vorl::repl {

// Writes the transcript [lines] (Bel strings, newest first) oldest first,
// then [closing] and a line feed when it is not empty. With [overwrite] the
// file must exist and is truncated; without, it must not exist yet. The
// whole text is made before the file is opened, so a failed conversion
// leaves an existing file as it was. Fails with "PATH: REASON" when the file
// cannot be opened, with the system's reason alone when writing fails.
Result<void> save(std::string const& path, bool overwrite, Value const& lines, Value const& closing);

// Calls vorl/repl-write-result with [arguments] and answers the elements of
// its answer.
Result<std::vector<Value>> runtime(evaluator::Evaluator& evaluator, std::vector<Value> arguments);

} // namespace vorl::repl
