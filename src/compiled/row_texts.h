// Producing the parameter and body texts of the compiled-function table from a
// built library. The image builder calls row_texts_source on the evaluator
// that holds every row's definition and writes the answer to the .inc file
// behind row_texts; the texts are therefore printed from the heap,
// never written by hand, and are checked here by reading them back.
#pragma once

#include "compiled/forward.h"
#include "value/value.h"
#include "support/result.h"
#include "compiled/table.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::evaluator {
class GlobalBindings;
}

namespace vorl::compiled {

// [value] as text in the bootstrap reader's syntax (lists, dotted tails,
// strings, characters, words); fails for what that syntax cannot express
// (host closures, primitives, streams, a symbol that would not read back as
// itself) and for cyclic structure.
Result<std::string> syntax_text(Value const& value);

struct RowTextsSource {
    // The whole .inc file: a header, then one row per line.
    std::string text;
    // The same texts row by row, for checking them with attach_rows before
    // they are written; they point into [storage].
    std::vector<RowText> rows;
    std::deque<std::string> storage;
    // Rows whose global is not a host closure; their texts are left empty,
    // so any attachment that checks them fails.
    std::vector<std::string_view> missing;
};

// The texts of every row of TABLE printed from the closures bound in
// [globals]. Fails when a closure has a captured scope, when a printed text
// does not read back to the same syntax, or when a literal site of a row does
// not land on a string.
Result<RowTextsSource> row_texts_source(GlobalBindings const& globals);

} // namespace vorl::compiled
