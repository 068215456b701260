// Reading with the library's Bel reader: the host side of vorl/reader-form
// and vorl/repl-read, shared by the document runner and the REPL host.
#pragma once

#include "value/value.h"
#include "support/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorl::evaluator {
class Evaluator;
}

namespace vorl::document {

// One answer of vorl/reader-form: a status name (ok, eof, incomplete,
// invalid), the form or diagnostic, and the input left after it.
struct ReaderResult {
    std::string status;
    Value value;
    Value rest;
};

// The reader's budget: a proper list of 128 nils.
Value reader_budget();

// Calls vorl/reader-form with [input] and [budget]; fails with the call's
// error, "expected a proper list" or "invalid interactive reader result".
Result<ReaderResult> reader_result(evaluator::Evaluator& evaluator, Value input, Value budget);

// Calls vorl/repl-read with the symbol [kind] and the Bel string [section];
// the answer unchecked.
Result<Value> read_section(evaluator::Evaluator& evaluator, std::string_view kind, Value section);

// One entry of an example section as vorl/repl-read reads it.
struct ExampleEntry {
    Value form;
    // nil, (equal X) or (different X).
    Value expectation;
};

// The entries of the example section [section] in order; the reader's
// diagnostic when the section does not read, "invalid example reader result"
// when the answer has another shape.
Result<std::vector<ExampleEntry>> read_examples(evaluator::Evaluator& evaluator, Value section);

// The one expression [text] holds, read with the Bel reader: "expected a Bel
// expression" when there is none, "expected exactly one Bel expression" when
// more than white space and comments follow it, the reader's diagnostic when
// the text is malformed or ends inside a form.
Result<Value> read_one(evaluator::Evaluator& evaluator, std::string_view text);

} // namespace vorl::document
