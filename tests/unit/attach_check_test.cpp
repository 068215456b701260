// The build's attachment check on the built library image, as built and with
// a row text or a literal site doctored the way a library edit would leave it;
// and its check of the images' attach sections against attaching in full.
#include "attach_check.h"

#include "support/embedded.h"
#include "compiled/table.h"
#include "evaluator/images.h"
#include "evaluator/evaluator.h"
#include "image_writer/image_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorl {
namespace {

using namespace compiled;

// Folds success and failure into one string, so that a case compares the exact error text, or
// "attaches" when the check finds nothing to report.
std::string outcome(std::span<TableRow const> rows, std::span<RowText const> texts)
{
    auto checked = attach_check::check_image(MUST(evaluator::built_in_image(support::embedded::LIBRARY_IMAGE)), rows, texts);
    return checked.is_error() ? checked.error().message : "attaches";
}

// An unknown name gives the length of TABLE, one past its last row, so callers must pass a name
// that is in the table. The same index serves rows and texts, which run in parallel.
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
    // The case means something only for a row that is not attached always. The unreadable body "("
    // then stays in texts for all the later cases, which still report their own row and not this
    // one.
    ASSERT_FALSE(rows[repl_row].attach_always);
    texts[repl_row].body = "(";
    EXPECT_EQ(outcome(rows, texts), "attaches");

    // Each doctored copy starts again from texts, so that one row at a time is wrong and the
    // message can be matched in full.
    auto edited = texts;
    edited[row_index("pair")].body = "(id (type x) 'mac)";
    EXPECT_EQ(outcome(rows, edited), "row pair: the body differs from the live definition");

    edited = texts;
    edited[row_index("pair")].params = "(x y)";
    EXPECT_EQ(outcome(rows, edited), "row pair: the parameters differ from the live definition");

    // Unlike the edits before it, this one leaves the list open, so it fails at reading, before
    // there is a form to compare.
    edited = texts;
    edited[row_index("pair")].body = "(a b";
    EXPECT_EQ(outcome(rows, edited), "row pair: the body text does not read as one form");

    // A path that stops inside the body, on something other than its string.
    size_t digits = row_index("vorl/decimal-count-text");
    // Three cdrs and a car select the fourth element of the body, which exists but is not the
    // expected string.
    LiteralSite const short_path[] = { { 0, "ddda", "0123456789" } };
    rows[digits].literal_sites = short_path;
    EXPECT_EQ(outcome(rows, texts), "row vorl/decimal-count-text: literal path ddda does not land on \"0123456789\"");
    // Sixteen cdrs run off the end of the body, which is reported differently from landing on the
    // wrong value.
    LiteralSite const past_end[] = { { 0, "dddddddddddddddd", "0123456789" } };
    rows[digits].literal_sites = past_end;
    EXPECT_EQ(outcome(rows, texts), "row vorl/decimal-count-text: literal path dddddddddddddddd leaves the body");
}

std::string prepared_outcome(std::span<uint8_t const> image, bool include_repl)
{
    // The flag says whether the REPL rows are expected as well; it has to agree with what the
    // image was built to attach.
    auto checked = attach_check::check_prepared(image, include_repl);
    return checked.is_error() ? checked.error().message : "same";
}

TEST(AttachCheck, AttachSectionsAttachAsInFullAndDoctoredOnesAreCaught)
{
    for (auto [name, include_repl] : { std::pair { support::embedded::LIBRARY_IMAGE, false },
             std::pair { support::embedded::CLI_IMAGE, false }, std::pair { support::embedded::REPL_IMAGE, true } }) {
        auto image = MUST(evaluator::built_in_image(name));
        EXPECT_EQ(prepared_outcome(image, include_repl), "same") << name;
        // With the flag turned round, each image is refused as a whole, with no single difference
        // named.
        EXPECT_EQ(prepared_outcome(image, !include_repl), "the attach section does not attach") << name;
    }

    // The command-line image written again with its section doctored.
    auto startup = MUST(evaluator::Evaluator::decode_startup(MUST(os::source::Document::stdin_document()),
        MUST(evaluator::built_in_image(support::embedded::CLI_IMAGE))));
    // A copy of the decoded section, from which each doctored version below starts afresh.
    auto const intact = *startup.prepared;
    // Encodes the same evaluator each time, so two rewritten images differ in nothing but the
    // section handed in.
    auto rewritten = [&](evaluator::PreparedAttach const& prepared) {
        return MUST(image_writer::encode(*startup.evaluator, Value(), &prepared));
    };
    // The control case: encoding again without a change still passes, so the failures below come
    // from the doctoring and not from the rewriting.
    EXPECT_EQ(prepared_outcome(rewritten(intact), false), "same");

    auto doctored = intact;
    ASSERT_FALSE(doctored.protected_pairs.empty());
    doctored.protected_pairs.pop_back();
    // Just the start of the message is compared, since the rest depends on where the difference is
    // found.
    EXPECT_TRUE(prepared_outcome(rewritten(doctored), false).starts_with("the prepared attachment differs at "));

    doctored = intact;
    // Drops one expected entry of the guard and leaves the closures whole; the next case does the
    // reverse, so that each part is shown to be compared by itself.
    doctored.snapshot.library_guard.expected.erase(doctored.snapshot.library_guard.expected.begin());
    EXPECT_EQ(prepared_outcome(rewritten(doctored), false), "the prepared snapshot differs in its library guard");

    doctored = intact;
    auto first = doctored.snapshot.closures.begin();
    doctored.snapshot.closures.erase(first);
    EXPECT_EQ(prepared_outcome(rewritten(doctored), false), "the prepared snapshot differs in its library closures");
}

} // namespace
} // namespace vorl
