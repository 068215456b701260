/*
 * Checks how a text is split into examples: each form keeps its exact source, an arrow and, when a
 * marker follows, the expected value, while the text after the last form comes back as the tail.
 */
#include "document/examples.h"

#include <gtest/gtest.h>

using namespace vorl;
using document::Example;

TEST(Examples, SplitsFormsMarkersAndExpectedValues)
{
    auto split = MUST(document::examples("(f x) => 3\n  ; next\n(g) ~=> (h)\n(k)\n"));
    ASSERT_EQ(split.examples.size(), 3u);
    EXPECT_EQ(split.examples[0].source, "(f x)");
    EXPECT_EQ(split.examples[0].arrow, Example::Equal);
    EXPECT_TRUE(split.examples[0].expected->is_symbol("3"));
    // A form's source begins where the previous example ended, so the newline and the comment line
    // belong to it.
    EXPECT_EQ(split.examples[1].source, "\n  ; next\n(g)");
    EXPECT_EQ(split.examples[1].arrow, Example::Different);
    EXPECT_EQ(split.examples[2].arrow, Example::None);
    EXPECT_FALSE(split.examples[2].expected);
    EXPECT_EQ(split.tail, "\n");
}

TEST(Examples, AGluedMarkerIsAForm)
{
    auto split = MUST(document::examples("(f) =>3"));
    ASSERT_EQ(split.examples.size(), 2u);
    EXPECT_EQ(split.examples[0].arrow, Example::None);
    EXPECT_TRUE(split.examples[1].form.is_symbol("=>3"));
}

TEST(Examples, ReaderErrorsEndTheSplit)
{
    EXPECT_TRUE(document::examples("(f) => (g").is_error());
    EXPECT_TRUE(document::examples("(f").is_error());
}
