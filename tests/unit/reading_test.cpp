/*
 * Gives document::read_one short texts with the shared library evaluator and compares the printed
 * form, or the error message, with the expected outcome.
 */
#include "library_fixture.h"

#include "document/reading.h"

#include <gtest/gtest.h>

using namespace vorl;
using testing_support::library;

TEST(Reading, ReadOneWantsExactlyOneExpression)
{
    struct Case {
        char const* text;
        char const* outcome; // the printed form, or the error
    };
    // Spaces and comments around the expression are skipped; a second expression, or none at all,
    // is an error.
    Case const cases[] = {
        { "(a b)", "(a b)" },
        { "  a ; and a comment", "a" },
        { "'x", "(quote x)" },
        { "a b", "expected exactly one Bel expression" },
        { "", "expected a Bel expression" },
        { " ; nothing", "expected a Bel expression" },
        { "(a", "unterminated list" },
        { ")", "unexpected closing parenthesis" },
    };
    for (auto const& c : cases) {
        auto form = document::read_one(library(), c.text);
        std::string outcome = form.ok() ? MUST(library().format_value(form.release_value())) : form.error().message;
        EXPECT_EQ(outcome, c.outcome) << c.text;
    }
}
