// The build's attachment check on the built library image, as built and with
// a row text or a literal site doctored the way a library edit would leave it.
#include "attach_check.h"

#include "support/embedded.h"
#include "compiled/table.h"
#include "evaluator/images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorl {
namespace {

using namespace compiled;

std::string outcome(std::span<TableRow const> rows, std::span<RowText const> texts)
{
    auto checked = attach_check::check_image(MUST(evaluator::built_in_image(support::embedded::LIBRARY_IMAGE)), rows, texts);
    return checked.is_error() ? checked.error().message : "attaches";
}

size_t row_index(std::string_view name)
{
    return size_t(std::find_if(std::begin(TABLE), std::end(TABLE), [&](auto const& row) { return row.name == name; }) - std::begin(TABLE));
}

TEST(AttachCheck, BuiltImagePassesAndDoctoredTablesFailWithTheirRow)
{
    std::vector<TableRow> rows(std::begin(TABLE), std::end(TABLE));
    auto const real = row_texts();
    std::vector<RowText> texts(real.begin(), real.end());
    EXPECT_EQ(outcome(rows, texts), "attaches");

    // The REPL rows are not checked: their definitions are not in this image.
    size_t repl_row = row_index("vorl/repl-lines");
    ASSERT_FALSE(rows[repl_row].attach_always);
    texts[repl_row].body = "(";
    EXPECT_EQ(outcome(rows, texts), "attaches");

    auto edited = texts;
    edited[row_index("pair")].body = "(id (type x) 'mac)";
    EXPECT_EQ(outcome(rows, edited), "row pair: the body differs from the live definition");

    edited = texts;
    edited[row_index("pair")].params = "(x y)";
    EXPECT_EQ(outcome(rows, edited), "row pair: the parameters differ from the live definition");

    edited = texts;
    edited[row_index("pair")].body = "(a b";
    EXPECT_EQ(outcome(rows, edited), "row pair: the body text does not read as one form");

    // A path that stops inside the body, on something other than its string.
    size_t digits = row_index("vorl/decimal-count-text");
    LiteralSite const short_path[] = { { 0, "ddda", "0123456789" } };
    rows[digits].literal_sites = short_path;
    EXPECT_EQ(outcome(rows, texts), "row vorl/decimal-count-text: literal path ddda does not land on \"0123456789\"");
    LiteralSite const past_end[] = { { 0, "dddddddddddddddd", "0123456789" } };
    rows[digits].literal_sites = past_end;
    EXPECT_EQ(outcome(rows, texts), "row vorl/decimal-count-text: literal path dddddddddddddddd leaves the body");
}

} // namespace
} // namespace vorl
