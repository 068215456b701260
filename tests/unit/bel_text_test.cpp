
/*
 * Converts Bel values with value::bel_text and compares the resulting text or error message,
 * covering empty, multi-byte, dotted and cyclic lists.
 */
#include "value/bel_data.h"

#include <gtest/gtest.h>

using namespace vorl;

TEST(BelText, ConvertsProperListsOfCharacters)
{
    Value a = value::symbol("a");
    Value cycle = Value::list({ Value::character(U'x'), Value::character(U'y') });
    cycle.cdr().as_pair().set_cdr(cycle);
    Value long_cycle = value::text_value(std::string(1000, 'z'));
    Value last = long_cycle;
    while (last.cdr().is_pair())
        last = last.cdr();
    // Joins cell 1000 to cell 3, so the ring has 998 cells and is entered after two others. A
    // check that looked just for the first cell coming round again would not notice it.
    last.as_pair().set_cdr(long_cycle.cdr().cdr());

    struct Case {
        Value value;
        char const* expected;
    } cases[] = {
        { Value(), "" },
        { value::text_value("aλ\n𝄞"), "aλ\n𝄞" },
        { Value::list({ Value::character(U'a'), a }), "error: expected REPL text" },
        { Value::pair(a, a), "error: expected a proper list" }, // properness first
        { Value::list({ Value::character(U'a') }, Value::character(U'b')), "error: expected a proper list" },
        { cycle, "error: expected a proper list" },
        { long_cycle, "error: expected a proper list" },
        { a, "error: expected a proper list" },
    };
    for (auto const& c : cases) {
        auto text = value::bel_text(c.value);
        EXPECT_EQ(text.is_error() ? "error: " + text.error().message : text.value(), c.expected);
    }
    cycle.cdr().as_pair().set_cdr(Value()); // cycles are never freed otherwise
    // last still points at the joining cell, so the ring can be cut without walking it.
    last.as_pair().set_cdr(Value());
}
