// The rows of the compiled-function table, in their fixed order: first the
// verify-only rows (no entry: their definitions are only checked, because
// compiled code relies on them), then the rows with an entry. An entry is
// nullptr while its translation is not built in; such a row is checked like a
// verify-only row. Bounds of rows with a rest parameter cap the work of their
// entries; every other row with an entry takes exactly its parameters.
//
// Literal sites follow the library's bodies: the image builder checks that
// every path lands on its string, so write those bodies in the shape the
// paths describe.
#include "compiled/table.h"

#include "compiled/adapters.h"
#include "compiled/core/expansion.h"
#include "compiled/core/list_core.h"
#include "compiled/core/reference_evaluator.h"
#include "compiled/core/entries.h"
#include "compiled/numbers/numbers.h"
#include "compiled/plan/services.h"
#include "compiled/reader/driver.h"
#include "compiled/reader/sort.h"
#include "compiled/reader/text.h"
#include "compiled/reader/tokens.h"
#include "compiled/repl/fence.h"
#include "compiled/repl/outcomes.h"
#include "compiled/repl/reading.h"
#include "compiled/repl/running.h"
#include "compiled/repl/sections.h"
#include "compiled/repl/splitting.h"
#include "compiled/repl/validation.h"

namespace vorl::compiled {

namespace {

// Every literal site in slot order; a row's sites are the run that names it.
constexpr LiteralSite SITES[] = {
#define VORL_LITERAL_SITE(slot, row, path, text) { lit::slot, path, text },
    VORL_LITERAL_SITES(VORL_LITERAL_SITE)
#undef VORL_LITERAL_SITE
};

// Runs parallel to SITES: both arrays expand the same VORL_LITERAL_SITES list, so the name at an
// index here belongs to the site at that index there. sites_of finds its range in this array and
// cuts it out of the other, so both must go on being built from the one list, with one element for
// each entry. The name is kept here because the initialisers of SITES use only the slot, path and
// text of an entry.
constexpr std::string_view SITE_ROWS[] = {
#define VORL_LITERAL_ROW(slot, row, path, text) row,
    VORL_LITERAL_SITES(VORL_LITERAL_ROW)
#undef VORL_LITERAL_ROW
};

// The literal sites of the row named [row].
constexpr std::span<LiteralSite const> sites_of(std::string_view row)
{
    // Index of the first site that names the row, or the size of the array when none does. Names
    // are compared by their characters, so the string in a table row has to match the one in the
    // site list exactly. A name found nowhere is not an error here: it gives an empty span, just
    // like the {} written in rows without sites.
    size_t first = 0;
    while (first < std::size(SITE_ROWS) && SITE_ROWS[first] != row)
        ++first;
    // Counting goes on from first and stops at the first different name, so the entries of one row
    // must stand next to each other in the list. With the names a, a, b, a, asking for a finds
    // first 0 and last 2, and the entry at index 3 would be left out.
    size_t last = first;
    // The bound is tested before the element is read, which matters for the last row of the list,
    // whose run ends at the end of the array. It also covers a name that was not found: last then
    // starts at the size of the array and the loop body does not run.
    while (last < std::size(SITE_ROWS) && SITE_ROWS[last] == row)
        ++last;
    // The range is half open, so last - first is the number of sites. With the names a, a, b,
    // asking for b gives first 2 and last 3, hence one site from index 2. With no match both equal
    // the array's size, and subspan at that offset with count 0 is valid and empty. The span
    // points into SITES, which has static storage, so a table row can hold it for the whole run of
    // the program.
    return std::span<LiteralSite const>(SITES).subspan(first, last - first);
}

} // namespace

// Columns: Bel name, least and greatest argument count, entry (an adapter
// names the translation it calls), checked on every activation (false: only
// with the REPL rows), literal sites.
constexpr TableRow ROWS[] = {
    { .name = "vorl/repl-text-chunk",         .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = false, .literal_sites = {} },
    { .name = "=",                            .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "all",                          .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "begins",                       .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "caddr",                        .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "caris",                        .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "cddr",                         .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "cons",                         .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "find",                         .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "in",                           .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "keep",                         .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "list",                         .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "map",                          .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "mem",                          .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "reduce",                       .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "some",                         .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/reader-string-step",      .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = sites_of("vorl/reader-string-step") },
    { .name = "vorl/repl-iterate",            .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "applylit",                    .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "applyclo",                    .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/apply-literal",          .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/apply-closure",          .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/fast-result",            .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/apply-checked",          .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/apply-primitive",        .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/overargs",               .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/named-in",               .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/longer",                 .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/primitive-answer",       .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/evcall-operator",        .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/call-site",              .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/call-function",          .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/call-with-values",       .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/reversed-entries",       .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "bootstrap-reverse-onto",      .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/if-test",                .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "if2",                         .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "rev",                          .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/map-many",                .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/map-one",                 .min_arguments =  0, .max_arguments =  0, .entry = nullptr,                                            .attach_always = true,  .literal_sites = {} },
    { .name = "append",                       .min_arguments =  0, .max_arguments = 13, .entry = core::try_append,                                   .attach_always = true,  .literal_sites = {} },
    { .name = "applyf",                      .min_arguments =  6, .max_arguments =  6, .entry = core::applyf,                                      .attach_always = true,  .literal_sites = {} },
    { .name = "applyprim",                   .min_arguments =  5, .max_arguments =  5, .entry = core::applyprim,                                   .attach_always = true,  .literal_sites = {} },
    { .name = "atom",                         .min_arguments =  1, .max_arguments =  1, .entry = slice_entry<core::atom>,                            .attach_always = true,  .literal_sites = {} },
    { .name = "binding",                      .min_arguments =  2, .max_arguments =  2, .entry = core::try_binding,                                  .attach_always = true,  .literal_sites = {} },
    { .name = "bootstrap-expand-fn",          .min_arguments =  2, .max_arguments =  2, .entry = core::entry_bootstrap_expand_fn,                    .attach_always = true,  .literal_sites = {} },
    { .name = "bootstrap-expand-if",          .min_arguments =  0, .max_arguments = 12, .entry = core::entry_bootstrap_expand_if,                    .attach_always = true,  .literal_sites = {} },
    { .name = "bootstrap-expand-let",         .min_arguments =  3, .max_arguments =  3, .entry = core::entry_bootstrap_expand_let,                   .attach_always = true,  .literal_sites = {} },
    { .name = "bootstrap-global-cell",        .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<core::bootstrap_global_cell>,           .attach_always = true,  .literal_sites = {} },
    { .name = "bootstrap-parameter-list-p",   .min_arguments =  1, .max_arguments =  1, .entry = evaluator_entry<core::bootstrap_parameter_list_p>,  .attach_always = true,  .literal_sites = {} },
    { .name = "cadr",                         .min_arguments =  1, .max_arguments =  1, .entry = core::entry_cadr,                                   .attach_always = true,  .literal_sites = {} },
    { .name = "char",                         .min_arguments =  1, .max_arguments =  1, .entry = evaluator_entry<core::char_>,                       .attach_always = true,  .literal_sites = {} },
    { .name = "ev",                           .min_arguments =  3, .max_arguments =  3, .entry = core::ev,                                           .attach_always = true,  .literal_sites = {} },
    { .name = "evcall",                      .min_arguments =  5, .max_arguments =  5, .entry = core::evcall,                                      .attach_always = true,  .literal_sites = {} },
    { .name = "evmark",                       .min_arguments =  5, .max_arguments =  5, .entry = core::evmark,                                       .attach_always = true,  .literal_sites = {} },
    { .name = "get",                          .min_arguments =  2, .max_arguments =  3, .entry = core::try_get,                                      .attach_always = true,  .literal_sites = {} },
    { .name = "inwhere",                      .min_arguments =  1, .max_arguments =  1, .entry = core::try_inwhere,                                  .attach_always = true,  .literal_sites = {} },
    { .name = "literal",                      .min_arguments =  1, .max_arguments =  1, .entry = evaluator_entry<core::literal>,                     .attach_always = true,  .literal_sites = {} },
    { .name = "mev",                          .min_arguments =  3, .max_arguments =  3, .entry = core::mev,                                          .attach_always = true,  .literal_sites = {} },
    { .name = "no",                           .min_arguments =  1, .max_arguments =  1, .entry = slice_entry<core::no>,                              .attach_always = true,  .literal_sites = {} },
    { .name = "pair",                         .min_arguments =  1, .max_arguments =  1, .entry = evaluator_entry<core::pair>,                        .attach_always = true,  .literal_sites = {} },
    { .name = "proper",                       .min_arguments =  1, .max_arguments =  1, .entry = evaluator_entry<core::proper>,                      .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/alphabetic-character",    .min_arguments =  1, .max_arguments =  1, .entry = core::entry_alphabetic_character,                   .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/canonical-count",         .min_arguments =  1, .max_arguments =  1, .entry = evaluator_entry<numbers::vorl_canonical_count>,     .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/character-member",        .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<reader::vorl_character_member>,         .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/compiled-find",           .min_arguments =  2, .max_arguments =  2, .entry = plan::entry_compiled_find,                          .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/compiled-map",            .min_arguments =  2, .max_arguments =  2, .entry = plan::entry_compiled_map,                           .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/compiled-real-add",       .min_arguments =  5, .max_arguments =  5, .entry = evaluator_entry<numbers::vorl_compiled_real_add>,   .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/compiled-real-divide",    .min_arguments =  5, .max_arguments =  5, .entry = evaluator_entry<numbers::vorl_compiled_real_divide>, .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/compiled-real-operation", .min_arguments =  4, .max_arguments =  4, .entry = numbers::entry_compiled_real_operation,             .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/compiled-real-order",     .min_arguments =  4, .max_arguments =  4, .entry = numbers::entry_compiled_real_order,                 .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/compiled-sample-below",   .min_arguments =  2, .max_arguments =  2, .entry = numbers::entry_compiled_sample_below,               .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/constant-result",         .min_arguments =  3, .max_arguments =  3, .entry = slice_entry<repl::vorl_constant_result>,            .attach_always = false, .literal_sites = {} },
    { .name = "vorl/decimal-count-text",      .min_arguments =  3, .max_arguments =  3, .entry = literal_entry<numbers::vorl_decimal_count_text>,    .attach_always = true,  .literal_sites = sites_of("vorl/decimal-count-text") },
    { .name = "vorl/decimal-digit",           .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<numbers::vorl_decimal_digit>,           .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/decimal-digit-value",     .min_arguments =  3, .max_arguments =  3, .entry = slice_entry<numbers::vorl_decimal_digit_value>,     .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/decimal-ratio-text",      .min_arguments =  2, .max_arguments =  2, .entry = evaluator_entry<numbers::vorl_decimal_ratio_text>,  .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/decimal-reader-ratio",    .min_arguments =  7, .max_arguments =  7, .entry = evaluator_entry<numbers::vorl_decimal_reader_ratio>, .attach_always = true,  .literal_sites = sites_of("vorl/decimal-reader-ratio") },
    { .name = "vorl/decimal-reader-word",     .min_arguments =  2, .max_arguments =  2, .entry = numbers::entry_decimal_reader_word,                 .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/dedup-characters",        .min_arguments =  2, .max_arguments =  2, .entry = evaluator_entry<reader::vorl_dedup_characters>,     .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/dedup-default",           .min_arguments =  1, .max_arguments =  1, .entry = reader::entry_dedup_default,                        .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/equal-to-text",           .min_arguments =  2, .max_arguments =  2, .entry = evaluator_entry<reader::vorl_equal_to_text>,        .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/evaluate-form",           .min_arguments =  3, .max_arguments =  3, .entry = repl::entry_evaluate_form,                          .attach_always = false, .literal_sites = {} },
    { .name = "vorl/fence-directives",        .min_arguments =  5, .max_arguments =  5, .entry = literal_entry<repl::vorl_fence_directives>,         .attach_always = false, .literal_sites = sites_of("vorl/fence-directives") },
    { .name = "vorl/fence-language-p",        .min_arguments =  1, .max_arguments =  1, .entry = slice_entry<repl::vorl_fence_language_p>,           .attach_always = false, .literal_sites = {} },
    { .name = "vorl/fence-line",              .min_arguments =  2, .max_arguments =  2, .entry = literal_entry<repl::vorl_fence_line>,               .attach_always = false, .literal_sites = {} },
    { .name = "vorl/fence-only-ticks",        .min_arguments =  1, .max_arguments =  1, .entry = slice_entry<repl::vorl_fence_only_ticks>,           .attach_always = false, .literal_sites = {} },
    { .name = "vorl/fence-opening",           .min_arguments =  3, .max_arguments =  3, .entry = literal_entry<repl::vorl_fence_opening>,            .attach_always = false, .literal_sites = {} },
    { .name = "vorl/fence-prefix",            .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<repl::vorl_fence_prefix>,               .attach_always = false, .literal_sites = {} },
    { .name = "vorl/fence-word-is",           .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<repl::vorl_fence_word_is>,              .attach_always = false, .literal_sites = {} },
    { .name = "vorl/finish-token",            .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<reader::vorl_finish_token>,             .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/finite-spine",            .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<reader::vorl_finite_spine>,             .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/form-if",                .min_arguments =  5, .max_arguments =  5, .entry = core::vorl_form_if,                                .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/gets-text-entry",         .min_arguments =  2, .max_arguments =  2, .entry = reader::entry_gets_text_entry,                      .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/operand-entries",        .min_arguments =  3, .max_arguments =  3, .entry = slice_entry<core::vorl_operand_entries>,           .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/normalized-real",         .min_arguments =  2, .max_arguments =  2, .entry = evaluator_entry<numbers::vorl_normalized_real>,     .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/number-ratio-shape",      .min_arguments =  1, .max_arguments =  1, .entry = evaluator_entry<numbers::vorl_number_ratio_shape>,  .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/number-shape",            .min_arguments =  1, .max_arguments =  1, .entry = numbers::entry_number_shape,                        .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/pop-arguments",          .min_arguments =  3, .max_arguments =  3, .entry = slice_entry<core::vorl_pop_arguments>,             .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/printable-count",         .min_arguments =  2, .max_arguments =  2, .entry = evaluator_entry<numbers::vorl_printable_count>,     .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/read-alphabetic-word",    .min_arguments =  3, .max_arguments =  3, .entry = reader::try_vorl_read_alphabetic_word,              .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/read-ordinary-atom",      .min_arguments =  2, .max_arguments =  2, .entry = evaluator_entry<reader::vorl_read_ordinary_atom>,   .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/reader-accept",           .min_arguments =  4, .max_arguments =  4, .entry = evaluator_entry<reader::vorl_reader_accept>,        .attach_always = true,  .literal_sites = sites_of("vorl/reader-accept") },
    { .name = "vorl/reader-dispatch",         .min_arguments =  3, .max_arguments =  3, .entry = evaluator_entry<reader::vorl_reader_dispatch>,      .attach_always = true,  .literal_sites = sites_of("vorl/reader-dispatch") },
    { .name = "vorl/reader-done",             .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<reader::vorl_reader_done>,              .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/reader-error",            .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<reader::vorl_reader_error>,             .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/reader-form",             .min_arguments =  2, .max_arguments =  2, .entry = reader::try_vorl_reader_form,                       .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/reader-in-list",          .min_arguments =  4, .max_arguments =  4, .entry = evaluator_entry<reader::vorl_reader_in_list>,       .attach_always = true,  .literal_sites = sites_of("vorl/reader-in-list") },
    { .name = "vorl/reader-iterate",          .min_arguments =  1, .max_arguments =  1, .entry = evaluator_entry<reader::vorl_reader_iterate>,       .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/reader-more",             .min_arguments =  4, .max_arguments =  4, .entry = slice_entry<reader::vorl_reader_more>,              .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/reader-ok",               .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<reader::vorl_reader_ok>,                .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/reader-open",             .min_arguments =  4, .max_arguments =  4, .entry = slice_entry<reader::vorl_reader_open>,              .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/reader-skip",             .min_arguments =  1, .max_arguments =  1, .entry = slice_entry<reader::vorl_reader_skip>,              .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/reader-skip-comment",     .min_arguments =  1, .max_arguments =  1, .entry = slice_entry<reader::vorl_reader_skip_comment>,      .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/reader-string",           .min_arguments =  1, .max_arguments =  1, .entry = literal_entry<reader::vorl_reader_string>,         .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/reader-step",             .min_arguments =  1, .max_arguments =  1, .entry = evaluator_entry<reader::vorl_reader_step>,          .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/reader-word",             .min_arguments =  1, .max_arguments =  1, .entry = core::entry_reader_word,                            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/real-number-text",        .min_arguments =  2, .max_arguments =  2, .entry = numbers::entry_real_number_text,                    .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/repeat-compiled-body",    .min_arguments =  2, .max_arguments =  2, .entry = plan::entry_repeat_compiled_body,                   .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/repl-break",              .min_arguments =  1, .max_arguments =  1, .entry = core::entry_repl_break,                             .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/repl-break-character",    .min_arguments =  1, .max_arguments =  1, .entry = slice_entry<reader::vorl_repl_break_character>,     .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/repl-consumed-text",      .min_arguments =  3, .max_arguments =  3, .entry = slice_entry<reader::vorl_repl_consumed_text>,       .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/repl-example-result",     .min_arguments =  6, .max_arguments =  6, .entry = evaluator_entry<repl::vorl_repl_example_result>,    .attach_always = false, .literal_sites = sites_of("vorl/repl-example-result") },
    { .name = "vorl/repl-expectation-marker", .min_arguments =  1, .max_arguments =  1, .entry = slice_entry<repl::vorl_repl_expectation_marker>,    .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-fence-kind",         .min_arguments =  1, .max_arguments =  1, .entry = slice_entry<repl::vorl_repl_fence_kind>,            .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-finish-example",     .min_arguments =  3, .max_arguments =  3, .entry = evaluator_entry<repl::vorl_repl_finish_example>,    .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-flatten",            .min_arguments =  1, .max_arguments =  1, .entry = evaluator_entry<repl::vorl_repl_flatten>,           .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-line",               .min_arguments =  3, .max_arguments =  3, .entry = slice_entry<repl::vorl_repl_line>,                  .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-lines",              .min_arguments =  1, .max_arguments =  1, .entry = repl::entry_repl_lines,                             .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-plain-run",          .min_arguments =  5, .max_arguments =  5, .entry = repl::entry_repl_plain_run,                         .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-prepend-text",       .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<repl::vorl_repl_prepend_text>,          .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-read",               .min_arguments =  2, .max_arguments =  2, .entry = evaluator_entry<repl::vorl_repl_read>,              .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-read-example",       .min_arguments =  4, .max_arguments =  4, .entry = repl::entry_repl_read_example,                      .attach_always = false, .literal_sites = sites_of("vorl/repl-read-example") },
    { .name = "vorl/repl-read-forms",         .min_arguments =  4, .max_arguments =  4, .entry = evaluator_entry<repl::vorl_repl_read_forms>,        .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-render-loaded",      .min_arguments =  2, .max_arguments =  2, .entry = evaluator_entry<repl::vorl_repl_render_loaded>,     .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-reverse-onto",       .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<reader::vorl_repl_reverse_onto>,        .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/repl-run-example",        .min_arguments =  2, .max_arguments =  2, .entry = repl::entry_repl_run_example,                       .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-run-section",        .min_arguments =  2, .max_arguments =  2, .entry = repl::entry_repl_run_section,                       .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-scan",               .min_arguments =  2, .max_arguments =  2, .entry = evaluator_entry<repl::vorl_repl_scan>,              .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-section",            .min_arguments =  2, .max_arguments =  2, .entry = evaluator_entry<repl::vorl_repl_section>,           .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-skip-space",         .min_arguments =  1, .max_arguments =  1, .entry = slice_entry<reader::vorl_repl_skip_space>,          .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/repl-space",              .min_arguments =  1, .max_arguments =  1, .entry = slice_entry<reader::vorl_repl_space>,               .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/repl-split-lines",        .min_arguments =  2, .max_arguments =  2, .entry = repl::try_vorl_repl_split_lines,                    .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-text-word",          .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<repl::vorl_repl_text_word>,             .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-validate",           .min_arguments =  2, .max_arguments =  2, .entry = evaluator_entry<repl::vorl_repl_validate>,          .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-validate-sections",  .min_arguments =  2, .max_arguments =  2, .entry = repl::entry_repl_validate_sections,                 .attach_always = false, .literal_sites = {} },
    { .name = "vorl/repl-word-span",          .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<reader::vorl_repl_word_span>,           .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/repl-words",              .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<repl::vorl_repl_words>,                 .attach_always = false, .literal_sites = {} },
    { .name = "vorl/sample-unary-bits",       .min_arguments =  2, .max_arguments =  2, .entry = evaluator_entry<numbers::vorl_sample_unary_bits>,   .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/simple-reader-text",      .min_arguments =  1, .max_arguments =  1, .entry = evaluator_entry<reader::vorl_simple_reader_text>,   .attach_always = true,  .literal_sites = sites_of("vorl/simple-reader-text") },
    { .name = "vorl/sort-insert-key",         .min_arguments =  3, .max_arguments =  3, .entry = slice_entry<reader::vorl_sort_insert_key>,          .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/sort-key",                .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<reader::vorl_sort_key>,                 .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/sort-keyed",              .min_arguments =  4, .max_arguments =  4, .entry = slice_entry<reader::vorl_sort_keyed>,               .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/sort-known-keys",         .min_arguments =  3, .max_arguments =  3, .entry = reader::entry_sort_known_keys,                      .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/sort-length-count",       .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<reader::vorl_sort_length_count>,        .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/sort-values",             .min_arguments =  1, .max_arguments =  1, .entry = slice_entry<reader::vorl_sort_values>,              .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/token-whitespace",        .min_arguments =  1, .max_arguments =  1, .entry = slice_entry<reader::vorl_token_whitespace>,         .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/tokenize-characters",     .min_arguments =  3, .max_arguments =  3, .entry = evaluator_entry<reader::vorl_tokenize_characters>,  .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/tokens-default",          .min_arguments =  1, .max_arguments =  1, .entry = reader::entry_tokens_default,                       .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/unary-copy-onto",         .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<numbers::vorl_unary_copy_onto>,         .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/unary-cut",               .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<numbers::vorl_unary_cut>,               .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/unary-divmod",            .min_arguments =  3, .max_arguments =  3, .entry = slice_entry<numbers::vorl_unary_divmod>,            .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/unary-gcd",               .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<numbers::vorl_unary_gcd>,               .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/unary-less",              .min_arguments =  2, .max_arguments =  2, .entry = slice_entry<numbers::vorl_unary_less>,              .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/unary-product",           .min_arguments =  4, .max_arguments =  4, .entry = slice_entry<numbers::vorl_unary_product>,           .attach_always = true,  .literal_sites = {} },
    { .name = "vorl/zero-imaginary",          .min_arguments =  1, .max_arguments =  1, .entry = evaluator_entry<numbers::vorl_zero_imaginary>,      .attach_always = true,  .literal_sites = {} },
    { .name = "repl-fold",                    .min_arguments =  3, .max_arguments =  3, .entry = core::try_repl_fold,                                .attach_always = false, .literal_sites = {} },
    { .name = "repl-reverse",                 .min_arguments =  1, .max_arguments =  1, .entry = slice_entry<reader::repl_reverse>,                  .attach_always = true,  .literal_sites = {} },
    { .name = "string",                       .min_arguments =  1, .max_arguments =  1, .entry = evaluator_entry<core::string>,                      .attach_always = true,  .literal_sites = {} },
    { .name = "variable",                     .min_arguments =  1, .max_arguments =  1, .entry = evaluator_entry<core::variable>,                    .attach_always = true,  .literal_sites = {} },
};

// The view through which other files read the rows, since ROWS is constexpr and so has internal
// linkage. It owns nothing and points at static data that is there before any dynamic
// initialisation runs. row_texts_source walks it from front to back and prints one line per row,
// so adding, moving or renaming a row changes the generated texts too. The argument bounds have to
// agree with what the entries read, as these index their arguments without looking at the count:
// entry_repl_plain_run reads arguments[0] to arguments[4], and its row says 5 and 5.
std::span<TableRow const> const TABLE { ROWS };

} // namespace vorl::compiled
