// The compiled-function table: one row per Bel library function that has a
// native translation, or whose definition the translations rely on.
//
// A row names the global whose host closure it describes, the argument counts
// its entry accepts, the entry itself (none for rows that are only checked),
// whether it is checked on every activation or only together with the REPL
// rows, and the string literals of the body that compiled code uses by
// identity. The parameter and body texts of the rows are not written here:
// the image builder prints them from the library it builds into a generated
// file, so they are the library's own text by construction (see
// row_texts).
#pragma once

#include "compiled/forward.h"
#include "compiled/literal_slots.h"
#include "evaluator/native_entry.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace vorl::compiled {

// A string literal of a row's body: the slot of the literal vector that holds
// it, the path from the body to it (a takes the car, any other letter the
// cdr), and the text compiled code expects there (UTF-8; the build checks it).
struct LiteralSite {
    size_t slot;
    std::string_view path;
    std::string_view text;
};

struct TableRow {
    std::string_view name;
    size_t min_arguments;
    size_t max_arguments;
    // None for verify-only rows and for rows whose translation is not built in.
    NativeEntry entry;
    // Clear for the REPL rows, which are checked only when asked for.
    bool attach_always;
    std::span<LiteralSite const> literal_sites;
};

// The parameter and body texts of one row, in the bootstrap reader's syntax.
struct RowText {
    std::string_view name;
    std::string_view params;
    std::string_view body;
};

extern std::span<TableRow const> const TABLE;

// The generated texts of TABLE, row by row. Defined outside the core by the
// generated data that the program links; the image builder links a stub
// without texts, against which every attachment fails.
std::span<RowText const> row_texts();

} // namespace vorl::compiled
