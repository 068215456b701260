/*
 * Runs the stream primitives directly on an empty evaluator, without any Bel code, and compares
 * each answer as a short string. One test goes through a table of calls that need no open file,
 * one writes a real file bit by bit and reads it back, and one talks to a child process. The
 * evaluator keeps the open streams and the child between calls, so within the last two tests the
 * order of the calls matters.
 */
#include "machine/primitives/streams.h"

#include "value/bel_data.h"
#include "evaluator/evaluator.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

using namespace vorl;
using namespace vorl::evaluator;
using namespace vorl::machine;

namespace {

using PrimitiveBody = Result<Value> (*)(Evaluator&, std::span<Value const>);

Value text(char const* characters) { return value::text_value(characters); }

// The answer as a short description: the symbol's name, the string's text,
// "nil", "stream N", "char C" or "error: MESSAGE".
std::string describe(Result<Value> const& result)
{
    if (result.is_error())
        return "error: " + result.error().message;
    Value const& value = result.value();
    if (value.is_nil())
        return "nil";
    if (value.is_symbol())
        return std::string(value.symbol_text());
    if (value.is_stream())
        return "stream " + std::to_string(value.as_stream());
    // Only the bit characters 0 and 1 are described here, so one byte is enough.
    if (value.is_character())
        return std::string("char ") + static_cast<char>(value.as_character());
    // A string is shown in quotes, which keeps the text nil apart from the value nil. A value that
    // is not text becomes a question mark instead of failing the helper.
    auto string = value::bel_text(value);
    return string.is_error() ? "?" : "\"" + string.value() + "\"";
}

std::string call(PrimitiveBody primitive, Evaluator& evaluator, std::vector<Value> arguments)
{
    return describe(primitive(evaluator, arguments));
}

} // namespace

// All cases share one evaluator. None of them opens a stream, so numbers 7 and 9 stay unused and
// count as closed, while 0 to 2 are there from the start.
TEST(StreamPrimitives, ArgumentErrors)
{
    auto evaluator = Evaluator::create_empty();
    auto& e = *evaluator;
    Value a = value::symbol("a");
    struct Case {
        PrimitiveBody primitive;
        std::vector<Value> arguments;
        char const* expected;
    } cases[] = {
        { primitive_ops, { text("x"), {} }, "error: ops expects in or out" },
        { primitive_ops, { Value::pair(a, a), value::symbol("in") }, "error: expected a proper list" },
        { primitive_ops, { Value::list({ a }), value::symbol("in") }, "error: expected REPL text" },
        { primitive_cls, {}, "error: cls expects a stream" },
        { primitive_cls, { Value::stream(7) }, "error: stream is closed" },
        { primitive_stat, { a }, "error: stat expects a stream" },
        { primitive_stat, { Value::stream(7) }, "closed" },
        { primitive_stat, { Value::stream(0) }, "in" },
        { primitive_stat, { Value::stream(2) }, "out" },
        { primitive_wrb, { Value::character(U'2') }, "error: wrb expects a bit" },
        { primitive_wrb, { Value::character(U'1'), a }, "error: expected a stream" },
        { primitive_wrb, { Value::character(U'1'), Value::stream(0) }, "error: expected an output stream" },
        { primitive_rdb, { Value::character(U'0') }, "error: expected a stream" },
        { primitive_read_line, { Value::stream(1) }, "error: expected an input stream" },
        { primitive_write_text, { text("x"), Value::stream(9) }, "error: stream is closed" },
        { primitive_sys, { a }, "error: expected a proper list" },
        { primitive_sys, { text("exit 3") }, "error: sys: exit status: 3" },
        { primitive_sys, { text("true") }, "nil" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(describe(c.primitive(e, c.arguments)), c.expected) << c.expected;
}

TEST(StreamPrimitives, FileRoundTrip)
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vorl-primitives-XXXXXX";
    std::string path = std::string(::mkdtemp(pattern)) + "/file";
    auto evaluator = Evaluator::create_empty();
    auto& e = *evaluator;

    EXPECT_EQ(call(primitive_ops, e, { text(path.c_str()), value::symbol("out") }), "stream 3");
    Value out = Value::stream(3);
    // Seven bits of the letter a, 01100001, leave the byte one bit short for the next check.
    for (char bit : std::string("0110000"))
        EXPECT_EQ(call(primitive_wrb, e, { Value::character(bit), out }), std::string("char ") + bit);
    // The failed close must leave the stream open with its seven bits, because the next call adds
    // the eighth to the same byte.
    EXPECT_EQ(call(primitive_cls, e, { out }), "error: incomplete byte on output stream");
    EXPECT_EQ(call(primitive_wrb, e, { Value::character(U'1'), out }), "char 1");
    EXPECT_EQ(call(primitive_write_text, e, { text("λ\n"), out }), "nil");
    EXPECT_EQ(call(primitive_cls, e, { out }), "nil");
    EXPECT_EQ(call(primitive_stat, e, { out }), "closed");

    // Stream 3 is closed by now, yet the next number is 4: a closed number is not given out again
    // here.
    EXPECT_EQ(call(primitive_ops, e, { text(path.c_str()), value::symbol("in") }), "stream 4");
    Value in = Value::stream(4);
    EXPECT_EQ(call(primitive_read_line, e, { in }), "\"aλ\n\"");
    EXPECT_EQ(call(primitive_read_line, e, { in }), "nil");
    // Reading a line put this stream in line mode for good, even at the end of the file, and bits
    // can no longer be read from it.
    EXPECT_EQ(call(primitive_rdb, e, { in }), "error: input stream is already in line mode");
    EXPECT_EQ(describe(fast_library_wait_input(e, in)), "error: input stream is already in line mode");

    // A fresh stream on the same file starts outside line mode, so its bits can be read.
    EXPECT_EQ(call(primitive_ops, e, { text(path.c_str()), value::symbol("in") }), "stream 5");
    std::string bits;
    // Each answer reads "char 0" or "char 1", and back() keeps the digit.
    for (int i = 0; i < 32; ++i) // "aλ\n" is four bytes
        bits += describe(primitive_rdb(e, std::vector { Value::stream(5) })).back();
    // The bytes 61 ce bb 0a, highest bit first: the letter a, the two bytes of λ and the newline.
    EXPECT_EQ(bits, "01100001" "11001110" "10111011" "00001010");
    EXPECT_EQ(call(primitive_rdb, e, { Value::stream(5) }), "eof");
    // Cutting the path at its last slash leaves the directory that mkdtemp made, so both it and
    // the file go.
    std::string command = "rm -r " + path.substr(0, path.rfind('/'));
    ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(StreamPrimitives, CodexTurnStartsTheAdapterOnce)
{
    // Without this, writing to a child that has already exited would kill the test process by
    // signal instead of returning an error.
    std::signal(SIGPIPE, SIG_IGN);
    ::setenv("VORL_CODEX_ADAPTER", VORL_TEST_ADAPTER, 1);
    auto evaluator = Evaluator::create_empty();
    EXPECT_EQ(call(primitive_codex_turn, *evaluator, { text("reply:hi") }), "\"hi\"");
    // Read after the first turn has started the child. The same process id after the second turn
    // shows that an error reply does not cause a restart.
    pid_t child = evaluator->codex()->child();
    EXPECT_EQ(call(primitive_codex_turn, *evaluator, { text("error:no") }), "error: no");
    EXPECT_EQ(evaluator->codex()->child(), child);
    EXPECT_EQ(call(primitive_codex_turn, *evaluator, { value::symbol("x") }), "error: expected a proper list");
    ::unsetenv("VORL_CODEX_ADAPTER");
    std::signal(SIGPIPE, SIG_DFL);
}
