// The evaluator facade over an evaluator that holds only the primitives and
// quote: what each entry reports when the library globals it needs are
// missing, and errors raised by the printer itself.
#include "machine_fixture.h"

namespace vorl {
namespace {

using testing_support::MachineTest;

TEST_F(MachineTest, FacadeReportsMissingLibraryGlobals)
{
    auto evaluated = evaluator->evaluate_bel(read("(car '(a))"));
    ASSERT_TRUE(evaluated.is_error());
    EXPECT_EQ(evaluated.error().message, "bundled Bel evaluator was not installed");

    auto called = evaluator->runtime_call("vorl/no-such-hook", { value::symbol("a") });
    ASSERT_TRUE(called.is_error());
    EXPECT_EQ(called.error().message, "missing runtime function: vorl/no-such-hook");

    auto shown = evaluator->document_output(read("(car '(a))"));
    ASSERT_TRUE(shown.is_error());
    EXPECT_EQ(shown.error().message, "bundled Bel output policy was not installed");

    auto printed = evaluator->format_value(value::symbol("a"));
    ASSERT_TRUE(printed.is_error());
    EXPECT_EQ(printed.error().message, "Bel printer was not initialized");
}

TEST_F(MachineTest, AnErrorRaisedWhilePrintingIsReportedWithoutThePrinter)
{
    // A printer that raises whatever it is given as an error.
    define("vorl/print-text", "(vorl-closure (x) (err x))");
    bind("vorl/printer-globe", read("((nil))"));
    EXPECT_EQ(evaluator->error_text(value::symbol("oops")), "oops");
    EXPECT_EQ(evaluator->error_text(read("(a b)")),
        "could not print Bel error: Bel raised an error before its printer was available");
}

} // namespace
} // namespace vorl
