/*
 * Feeds hand-built Bel values to cli_action_for, which turns a router's answer and an argument
 * count into a CliAction or an error, and compares the kind or the exact message. One test covers
 * bare symbols, another lists and unusable values. The last goes the other way, from C++ arguments
 * to the Bel list made by cli_arguments. No evaluator is needed, since the answers are built
 * directly.
 */
#include <gtest/gtest.h>

#include "cli/cli.h"
#include "value/syntax.h"
#include "value/bel_data.h"

using namespace vorl;
using namespace vorl::cli;

namespace {

Value sym(char const* name) { return value::symbol(name); }

} // namespace

TEST(Cli, SymbolAnswersAreRecheckedAgainstTheArgumentCount)
{
    struct Case {
        char const* answer;
        std::size_t count;
        bool accepted;
        // Not read when accepted is false, so refused rows leave it as {}.
        CliAction::Kind kind;
    };
    Case const cases[] = {
        { "file", 1, true, CliAction::Kind::File },
        { "file", 2, false, {} },
        { "stdin", 0, true, CliAction::Kind::Stdin },
        { "stdin", 1, false, {} },
        { "read", 2, true, CliAction::Kind::Read },
        { "read", 3, false, {} },
        { "eval", 1, true, CliAction::Kind::Eval },
        { "eval", 5, true, CliAction::Kind::Eval },
        { "eval", 0, false, {} },
        { "eval-with", 2, true, CliAction::Kind::EvalWith },
        { "eval-with", 1, false, {} },
        { "benchmark", 2, true, CliAction::Kind::Benchmark },
        { "benchmark", 3, false, {} },
        { "usage", 0, true, CliAction::Kind::Usage },
        { "usage", 4, true, CliAction::Kind::Usage },
        { "launch", 1, false, {} },
    };
    for (auto const& c : cases) {
        auto action = cli_action_for(sym(c.answer), c.count);
        // Stops the test on a mismatch, because the branch below picks value() or error() by
        // c.accepted and must not ask for the one the result lacks.
        ASSERT_EQ(action.ok(), c.accepted) << c.answer << " " << c.count;
        if (c.accepted)
            EXPECT_EQ(action.value().kind, c.kind) << c.answer;
        else
            EXPECT_EQ(action.error().message,
                std::string("CLI router returned an invalid action for these arguments: ") + c.answer);
    }
}

TEST(Cli, ListAndOtherAnswers)
{
    auto repl = cli_action_for(value::list({ sym("repl"), value::text_value("repl-start.vorl.md") }), 0);
    ASSERT_TRUE(repl.ok());
    EXPECT_EQ(repl.value().kind, CliAction::Kind::Repl);
    EXPECT_EQ(repl.value().document, "repl-start.vorl.md");

    struct Case {
        Value answer;
        char const* message;
    };
    // The rows separate the checks: (repl x) fails because the symbol x is no list, while (repl
    // (x)) passes that check and fails because its element is not a character.
    Case const cases[] = {
        { value::list({ sym("repl") }), "CLI router returned an invalid REPL action" },
        { value::list({ sym("file"), value::text_value("x") }), "CLI router returned an invalid REPL action" },
        { value::list({ sym("repl"), sym("x") }), "expected a proper list" },
        { value::list({ sym("repl"), value::list({ sym("x") }) }), "expected REPL text" },
        { Value::pair(sym("repl"), sym("x")), "expected a proper list" },
        { Value(), "CLI router returned an invalid action" },
        { Value::character(U'f'), "CLI router returned an invalid action" },
    };
    for (auto const& c : cases) {
        auto action = cli_action_for(c.answer, 1);
        ASSERT_FALSE(action.ok()) << c.message;
        EXPECT_EQ(action.error().message, c.message);
    }
}

TEST(Cli, ArgumentsBecomeBelStrings)
{
    std::string const arguments[] = { "--eval", "é" };
    auto const list = cli_arguments(arguments);
    auto const elements = value::proper_list(list).value();
    // Must hold before elements[1] is read below.
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_TRUE(value::structurally_equal(elements[1], value::text_value("é")));
    EXPECT_TRUE(cli_arguments({}).is_nil());
}
