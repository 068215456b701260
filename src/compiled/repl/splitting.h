// The compiled splitting of a REPL submission into chunks: plain runs of whole
// lines, (TEXT nil), and candidate fence lines, (TEXT WORDS), lines whose first
// character that is not white space is a backtick. Each function answers what
// its definition in repl.vorl.md answers; every self tail call is a loop, and
// the split itself scans with cursors instead of reversed accumulators.
#pragma once

#include "compiled/forward.h"
#include "support/result.h"
#include "value/value.h"

#include <span>

namespace vorl::compiled::repl {

// (source chunks): the chunks of [source], after those of [chunks], which
// stand newest first.
Result<Value> vorl_repl_split_cursors(std::span<Value const> arguments);
// (first rest reversed): (LINE-REVERSED REST), the elements from [first]
// through the next line feed pushed onto [reversed], and the cursor after it.
Result<Value> vorl_repl_line(std::span<Value const> arguments);
// (source words): [words] reversed, then the words of [source] in order.
Result<Value> vorl_repl_words(std::span<Value const> arguments);
// (source reversed): (WORD REST), [reversed] reversed followed by the
// elements of [source] before its first white space, and the cursor there.
Result<Value> vorl_repl_text_word(std::span<Value const> arguments);

// The entries of vorl/repl-split-lines (source chunks), vorl/repl-lines
// (source) and vorl/repl-plain-run (source line before reversed leading).
NativeOutcome try_vorl_repl_split_lines(Evaluator& evaluator, std::span<Value const> arguments);
NativeOutcome entry_repl_lines(Evaluator& evaluator, std::span<Value const> arguments);
NativeOutcome entry_repl_plain_run(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::compiled::repl
