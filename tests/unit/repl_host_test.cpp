#include "machine_fixture.h"

#include "repl/repl_host.h"

using namespace vorl;
using testing_support::MachineTest;

namespace {

class ReplHostTest : public MachineTest {
protected:
    ReplHostTest()
    {
        // A stand-in Bel-level evaluator: answers the form, or fails on (fail).
        define("bootstrap-evaluator", "(vorl-closure (form) (vorl-branch (id (car form) 'fail) (car 'x) form))");
    }
};

} // namespace

TEST_F(ReplHostTest, Answers)
{
    struct Case {
        char const* call;
        char const* expected;
    };
    Case const cases[] = {
        { "(vorl/repl-host 'pair '(a))", "t" },
        { "(vorl/repl-host 'pair car)", "nil" },
        { "(vorl/repl-host 'space \\sp)", "t" },
        { "(vorl/repl-host 'symbol \"nil\")", "nil" },
        { "(vorl/repl-host 'symbol \"t\")", "t" },
        { "(vorl/repl-host 'evaluate 'code '(a b))", "(ok (a b))" },
        { "(vorl/repl-host 'evaluate 'example '(fail))", "(error \"expected a pair\")" },
        { "(vorl/repl-host 'loaded-output)", "nil" },
        { "(vorl/repl-host 'continuation-byte \\x)", "nil" },
        { "(vorl/repl-host 'printable-head \"a\")", "t" },
    };
    for (auto const& c : cases)
        EXPECT_TRUE(gives(c.call, c.expected));
    // evaluate must leave no block kind set, even though the example row failed.
    EXPECT_FALSE(evaluator->context().block_kind);
}

TEST_F(ReplHostTest, CharacterTestsFollowUnicode)
{
    // A no-break space counts as space, a zero-width space does not.
    EXPECT_TRUE(repl::space(Value::character(0xA0)));
    EXPECT_FALSE(repl::space(Value::character(0x200B)));
    EXPECT_FALSE(repl::space(value::symbol("a")));
    // Editing text is held last byte first, so A9 then C3 comes out as C3 A9.
    auto text = MUST(repl::editing_bytes(Value::list({ Value::character(0xA9), Value::character(0xC3) })));
    EXPECT_EQ(text, "\xC3\xA9");
    // 0x100 is one past the largest byte.
    EXPECT_EQ(repl::editing_bytes(Value::list({ Value::character(0x100) })).error().message, "invalid REPL byte");
}

TEST_F(ReplHostTest, BadCallsFail)
{
    struct Case {
        char const* call;
        char const* message;
    };
    // A symbol that names no allowed block kind gets its own message, while a string in that place
    // makes the whole call invalid.
    Case const cases[] = {
        { "(vorl/repl-host)", "missing REPL host operation" },
        { "(vorl/repl-host \"pair\" 'a)", "missing REPL host operation" },
        { "(vorl/repl-host 'frobnicate)", "invalid REPL host call: frobnicate" },
        { "(vorl/repl-host 'pair 'a 'b)", "invalid REPL host call: pair" },
        { "(vorl/repl-host 'continuation-byte 'a)", "invalid REPL host call: continuation-byte" },
        { "(vorl/repl-host 'evaluate \"code\" 'a)", "invalid REPL host call: evaluate" },
        { "(vorl/repl-host 'evaluate 'runtime 'a)", "invalid Vorl block kind" },
        { "(vorl/repl-host 'symbol '(a))", "expected REPL text" },
    };
    for (auto const& c : cases)
        EXPECT_TRUE(fails(c.call, c.message));
}

TEST_F(ReplHostTest, LoadedOutputIsTakenOnce)
{
    evaluator->context().loaded_outputs.push_back(value::symbol("a"));
    evaluator->context().loaded_outputs.push_back(value::symbol("b"));
    EXPECT_TRUE(gives("(vorl/repl-host 'loaded-output)", "(a b)"));
    EXPECT_TRUE(gives("(vorl/repl-host 'loaded-output)", "nil"));
}

TEST_F(ReplHostTest, LocatedKeepsTheFirstSite)
{
    vorl::bootstrap_reader::Reader reader("\n(origin)");
    reader.set_source(MUST(os::source::Source::bundled("cli.vorl.md")));
    bind("origin", MUST(reader.read_form()));
    // Built by hand rather than read, so the form has no position of its own.
    bind("form", value::list({ value::symbol("f") }));
    EXPECT_TRUE(gives("(vorl/source 'location (vorl/repl-host 'located form origin))", "(\"cli.vorl.md\" \"2\")"));
    // The same pair is located again, and the position from the first call stands.
    EXPECT_TRUE(gives("(vorl/source 'location (vorl/repl-host 'located form 'other))", "(\"cli.vorl.md\" \"2\")"));
    EXPECT_TRUE(gives("(vorl/repl-host 'located 'a origin)", "a"));
}
