// The bound on the Bel-level evaluator's stack, with a small limit: only the
// global mev is watched, a stack at the limit passes, one past it fails the
// step, and a stack that keeps growing is stopped soon after it passes.
#include "machine_fixture.h"

#include <string>

namespace vorl {
namespace {

class BelStackGuardTest : public testing_support::MachineTest {
protected:
    BelStackGuardTest() { evaluator->bel_stack_guard() = evaluator::BelStackGuard(50); }

    static std::string stack_of(int entries)
    {
        std::string text = "(quote (";
        for (int index = 0; index < entries; ++index)
            text += "e ";
        return text + "))";
    }
};

TEST_F(BelStackGuardTest, StopsTheStackOfMevPastTheLimit)
{
    // A mev that walks its stack down in tail calls: counted once on the way in.
    define("mev", "(vorl-closure (s) (vorl-branch s (mev (cdr s)) (quote done)))");
    EXPECT_TRUE(gives("(mev " + stack_of(50) + ")", "done"));
    evaluator->bel_stack_guard() = evaluator::BelStackGuard(50);
    EXPECT_TRUE(fails("(mev " + stack_of(51) + ")", "stack overflow: the Bel stack holds more than 50 entries"));
    // Other closures are not watched.
    define("walk", "(vorl-closure (s) (vorl-branch s (walk (cdr s)) (quote done)))");
    EXPECT_TRUE(gives("(walk " + stack_of(500) + ")", "done"));
}

TEST_F(BelStackGuardTest, StopsAStackThatKeepsGrowing)
{
    define("mev", "(vorl-closure (s) (mev (join (quote e) s)))");
    EXPECT_TRUE(fails("(mev nil)", "stack overflow: the Bel stack holds more than 50 entries"));
    // A mev bound anew is watched too.
    define("mev", "(vorl-closure (s) (mev (join (quote f) s)))");
    EXPECT_TRUE(fails("(mev nil)", "stack overflow: the Bel stack holds more than 50 entries"));
}

TEST(BelStackGuard, DefaultsToFourMillionEntries)
{
    EXPECT_EQ(evaluator::BelStackGuard().overflow_message(), "stack overflow: the Bel stack holds more than 4000000 entries");
}

} // namespace
} // namespace vorl
