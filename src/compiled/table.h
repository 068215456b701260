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
#include "evaluator/native_entry.h"
#include "support/messages.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace vorl::compiled {

// The string literals of row bodies that compiled code uses by identity:
// X(SLOT, ROW, PATH, TEXT). Each names one slot of the evaluator's literal
// vector, in list order; the sites of one row are consecutive. Slots with
// equal texts hold distinct objects: each is the list found at its own site.
#define VORL_LITERAL_SITES(X) \
    X(decimal_count_digits, "vorl/decimal-count-text", "dddaddadda", "0123456789") \
    X(decimal_ratio_digits, "vorl/decimal-reader-ratio", "ddddadddadddaddadda", "0123456789") \
    X(fence_pending, "vorl/fence-directives", "dddadddadadda", "pending") \
    X(fence_example, "vorl/fence-directives", "dddadddadddaddadaddadda", "example") \
    X(fence_type_example, "vorl/fence-directives", "dddadddadddaddadadddadda", "type=example") \
    X(fence_example_named, "vorl/fence-directives", "dddadddadddaddadaddddada", "example=") \
    X(fence_code, "vorl/fence-directives", "dddadddadddaddadddadaddadda", "code") \
    X(fence_type_code, "vorl/fence-directives", "dddadddadddaddadddadadddadda", "type=code") \
    X(fence_code_named, "vorl/fence-directives", "dddadddadddaddadddadaddddada", "code=") \
    X(fence_name_code, "vorl/fence-directives", "dddadddadddadddaddada", "code=") \
    X(fence_name_example, "vorl/fence-directives", "dddadddadddadddadddada", "example=") \
    X(fence_name_name, "vorl/fence-directives", "dddadddadddadddaddddada", "name=") \
    X(fence_name_id, "vorl/fence-directives", "dddadddadddadddadddddada", "id=") \
    X(fence_bootstrap, "vorl/fence-directives", "dddadddadddaddddaddadda", "bootstrap") \
    X(fence_runtime, "vorl/fence-directives", "dddadddadddadddddaddadda", "runtime") \
    X(reader_dotted_tail, "vorl/reader-accept", "dddadddadddddddadddaddadddadddadda", msg::expected_close_after_dotted_tail) \
    X(reader_nesting, "vorl/reader-dispatch", "ddadda", msg::nesting_exceeds_reader_limit) \
    X(reader_expected_expression, "vorl/reader-dispatch", "dddadddadddaddaddadda", msg::expected_bel_expression) \
    X(reader_closing_parenthesis, "vorl/reader-dispatch", "dddadddadddaddddddddadda", msg::unexpected_closing_parenthesis) \
    X(reader_outside_subset, "vorl/reader-dispatch", "dddadddadddaddddddddddddddddddddddddadda", msg::syntax_outside_reader_subset) \
    X(reader_unexpected_dot, "vorl/reader-dispatch", "dddadddadddaddddddddddddddddddddddddddadda", msg::unexpected_dot) \
    X(reader_unterminated_list, "vorl/reader-in-list", "dddadddaddadda", msg::unterminated_list) \
    X(reader_element_before_dot, "vorl/reader-in-list", "dddadddaddddddadddadda", msg::expected_element_before_dot) \
    X(reader_unterminated_string, "vorl/reader-string-step", "dddadddaddadda", msg::unterminated_string) \
    X(reader_unterminated_string_escape, "vorl/reader-string-step", "dddadddaddddddadddadda", msg::unterminated_string_escape) \
    X(repl_result_arrow, "vorl/repl-example-result", "dddaddaddada", "=> ") \
    X(repl_check_mark, "vorl/repl-example-result", "dddaddddaddadada", "✓") \
    X(repl_mismatch_prompt, "vorl/repl-example-result", "dddaddddddaddadada", "err> ") \
    X(repl_error_prompt, "vorl/repl-example-result", "dddadddddddaddadada", "err> ") \
    X(repl_expected_expression, "vorl/repl-read-example", "dddaddadddaddddadda", msg::expected_bel_expression) \
    X(simple_reader_characters, "vorl/simple-reader-text", "dddaddaddadda", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_()[]'")

namespace lit {

enum Slot : size_t {
#define VORL_LITERAL_SLOT(slot, row, path, text) slot,
    VORL_LITERAL_SITES(VORL_LITERAL_SLOT)
#undef VORL_LITERAL_SLOT
};

} // namespace lit

// The value in slot [slot] of the literal vector [literals]; nil when the
// vector is shorter (no compiled library attached).
inline Value literal(std::span<Value const> literals, size_t slot) { return slot < literals.size() ? literals[slot] : Value(); }

// Slots of the evaluator's literal vector.
inline constexpr size_t LITERAL_SLOT_COUNT = 0
#define VORL_LITERAL_COUNT(slot, row, path, text) +1
    VORL_LITERAL_SITES(VORL_LITERAL_COUNT)
#undef VORL_LITERAL_COUNT
    ;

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
