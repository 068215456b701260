// The evaluator facade over an evaluator that holds only the primitives and
// quote: what each entry reports when the library globals it needs are
// missing, and the printer's guard against re-entry.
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

TEST_F(MachineTest, PrinterIsNotReentered)
{
    // A printer that answers the characters of a symbol's name.
    define("vorl/print-text", "(vorl-closure (x) (nom x))");
    bind("vorl/printer-globe", read("((nil))"));
    EXPECT_EQ(MUST(evaluator->format_value(value::symbol("ab"))), "ab");
    EXPECT_EQ(evaluator->error_text(read("(a b)")), "could not print Bel error: nom expects a symbol");

    // While the printer runs, printing fails and errors are reported without it.
    evaluator->printer_running = true;
    auto printed = evaluator->format_value(value::symbol("ab"));
    ASSERT_TRUE(printed.is_error());
    EXPECT_EQ(printed.error().message, "Bel printer is already running");
    EXPECT_EQ(evaluator->error_text(value::symbol("oops")), "oops");
    EXPECT_EQ(evaluator->error_text(read("(a b)")), "Bel raised an error before its printer was available");
    evaluator->printer_running = false;
}

} // namespace
} // namespace vorl
