// The literal slots: the string literals of the compiled-function table's
// row bodies that compiled code uses by identity, each held in one slot of
// the evaluator's literal vector. Translations name a slot here
// (lit::reader_nesting) and read it with literal; the table takes each row's
// sites from the same list, and literal_at follows a site's path into a body.
#pragma once

#include "support/messages.h"
#include "value/value.h"

#include <cstddef>
#include <optional>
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

// The value reached from [value] along [path] (a: car, other letters: cdr);
// none when a step meets a non-pair.
std::optional<Value> literal_at(Value const& value, std::string_view path);

} // namespace vorl::compiled
