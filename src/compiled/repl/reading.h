// The compiled reading of REPL sections: vorl/repl-read reads a section text
// into its forms, or for the kind example into entries (SOURCE-TEXT FORM
// EXPECTATION) and the cursor after the last one; vorl/repl-read-example reads
// what may follow a form of an example, and vorl/repl-expectation-marker
// recognises => and ~=>. Each answers what its definition in
// repl-reader.vorl.md answers, reading with the compiled reader; the read
// loop is a loop, so a section may hold any number of forms.
#pragma once

#include "compiled/forward.h"
#include "support/result.h"
#include "value/value.h"

#include <span>

namespace vorl::compiled::repl {

// (start): (equal . REST) or (different . REST) when [start] begins with a
// marker that a break or the end of the text follows, else nil.
Result<Value> vorl_repl_expectation_marker(std::span<Value const> arguments);
// (kind source): (ok (FORMS CURSOR)) or the first failing (STATUS DETAIL).
Result<Value> vorl_repl_read(Evaluator& evaluator, std::span<Value const> arguments);
// (kind cursor budget forms): the read loop from [cursor], after [forms],
// which stand newest first.
Result<Value> vorl_repl_read_forms(Evaluator& evaluator, std::span<Value const> arguments);

// The entry of vorl/repl-read-example (cursor budget form rest).
NativeOutcome entry_repl_read_example(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::compiled::repl
