#include "bootstrap/host_expansion.h"
#include "bootstrap/pair.h"
#include "bootstrap/value.h"
#include "eval/bel_data.h"
#include "eval/closure.h"
#include "host/source_site.h"

#include <gtest/gtest.h>

using namespace vorl;

TEST(Value, AtomsAreInlineAndPairsShare)
{
    EXPECT_EQ(sizeof(Value), 16u);
    Value pair = Value::pair(eval::symbol("a"), Value::character('b'));
    Value copy = pair;
    EXPECT_EQ(pair.object(), copy.object());
    EXPECT_EQ(pair.as_pair().ref_count(), 2u);
    EXPECT_TRUE(pair.car().is_symbol("a"));
    EXPECT_EQ(pair.cdr().as_character(), U'b');
}
