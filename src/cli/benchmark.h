// The benchmark runner behind `vorl --benchmark FILE`: runs a document once
// without printing, then times each of its named example blocks and prints one
// line per block, "NAME SECONDS", the mean seconds per timed call. Directives
// on a block's opening fence choose what is timed; every block is checked
// against its expected value once, untimed, before it is timed.
#pragma once

#include "support/result.h"
#include "evaluator/forward.h"

#include <string>
#include <string_view>

namespace vorl::cli {

// The whole benchmark of the document at [path].
Result<void> run_benchmark(std::string const& path);

// Validates and times one block given its opening fence line and its text;
// answers the mean seconds per timed call.
Result<double> measure(evaluator::Evaluator& evaluator, std::string_view fence_line, std::string_view block_text);

} // namespace vorl::cli
