/*
 * Drives the stream table of os/streams.h through real files, pipes and the process's own
 * descriptors, and checks the bytes, ids and error texts that come back. A fixture gives each test
 * a fresh temporary directory, and small helpers turn strings of 0 and 1 into bit calls and
 * results into strings, so that one comparison covers a whole run of calls. Each test builds its
 * own Streams, so ids, modes and pending bits start anew. Order matters within a test: later
 * expectations rest on what earlier calls consumed or left pending.
 */
#include "os/streams.h"

#include "capture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace vorl;
using namespace vorl::os::streams;

namespace {

class StreamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/vorl-streams-XXXXXX";
        m_directory = ::mkdtemp(pattern);
    }

    void TearDown() override
    {
        std::string command = "rm -rf '" + m_directory + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    std::string file(std::string const& name, std::string const& bytes)
    {
        std::string path = m_directory + "/" + name;
        // The temporary ofstream is destroyed at the end of this statement, which flushes and
        // closes it, so the bytes are in the file before a stream opens the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string path(std::string const& name) { return m_directory + "/" + name; }

    // Opens the file afresh on each call, so it shows only what has reached the file so far, even
    // while a stream still holds it open.
    static std::string contents(std::string const& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::string m_directory;
};

void write_bits(Streams& streams, std::string const& bits, uint32_t id)
{
    for (char bit : bits)
        MUST(streams.write_bit(bit == '1', id));
}

// Gives one letter for each call and does not stop at the end of input, so the result has [count]
// letters and shows what repeated reads at the end return.
std::string read_bits(Streams& streams, uint32_t id, int count)
{
    std::string bits;
    for (int i = 0; i < count; ++i) {
        switch (MUST(streams.read_bit(id))) {
        case BitRead::Zero: bits += '0'; break;
        case BitRead::One: bits += '1'; break;
        case BitRead::NotReady: bits += '-'; break;
        case BitRead::Eof: bits += 'E'; break;
        }
    }
    return bits;
}

std::string message(Result<void> const& result) { return result.is_error() ? result.error().message : "ok"; }

template<typename T>
std::string message(Result<T> const& result)
{
    return result.is_error() ? result.error().message : "ok";
}

} // namespace

TEST_F(StreamsTest, BitsLeaveMostSignificantFirstAndWholeBytesAtOnce)
{
    Streams streams;
    test_support::Capture out(STDOUT_FILENO);
    // Seven bits are not yet a byte, so nothing may appear; the eighth makes 10000001, which is
    // 0x81.
    write_bits(streams, "1000000", STANDARD_OUTPUT);
    std::string before = out.take();
    write_bits(streams, "1", STANDARD_OUTPUT);
    std::string after = out.take();
    EXPECT_EQ(before, "");
    EXPECT_EQ(after, "\x81");
}

TEST_F(StreamsTest, TextBetweenBitsKeepsTheAlignment)
{
    Streams streams;
    uint32_t id = MUST(streams.open(path("out"), Direction::Out));
    write_bits(streams, "101", id);
    MUST(streams.write_text("A", id));
    EXPECT_EQ(contents(path("out")), "\xA8"); // 101 and the top five bits of 0x41
    // Eleven bits were written, three of them still pending. The refused close must leave the
    // stream open with those bits intact, as the writes below complete their byte: 001 and 00000
    // make 0x20.
    EXPECT_EQ(message(streams.close(id)), "incomplete byte on output stream");
    EXPECT_EQ(streams.status(id), Status::Out);

    write_bits(streams, "00000", id); // after the pending 001 of the A
    MUST(streams.close(id));
    EXPECT_EQ(contents(path("out")), "\xA8\x20");
    EXPECT_EQ(streams.status(id), Status::Closed);
}

TEST_F(StreamsTest, BitInputEndsWithEof)
{
    Streams streams;
    uint32_t id = MUST(streams.open(file("in", "\x80"), Direction::In));
    EXPECT_EQ(read_bits(streams, id, 10), "10000000EE");
}

TEST_F(StreamsTest, LinesKeepTheirNewlineAndSpanRefills)
{
    std::string long_line(20000, 'x');
    Streams streams;
    uint32_t id = MUST(streams.open(file("in", "ab\n" + long_line + "\n\xce\xbb\ncd"), Direction::In));
    EXPECT_EQ(MUST(streams.read_line(id)), "ab\n");
    EXPECT_EQ(MUST(streams.read_line(id)), long_line + "\n");
    EXPECT_EQ(MUST(streams.read_line(id)), "\xce\xbb\n");
    // The last line, cd, has no newline. The error still consumes it, so the next read reports the
    // end instead of cd again.
    EXPECT_EQ(message(streams.read_line(id)), "truncated input line at EOF");
    EXPECT_EQ(MUST(streams.read_line(id)), std::nullopt);
}

TEST_F(StreamsTest, InvalidUtf8LineIsConsumed)
{
    Streams streams;
    // The byte 0xFF never occurs in UTF-8. The whole line is dropped with the error, and reading
    // resumes after its newline.
    uint32_t id = MUST(streams.open(file("in", "a\xff\nok\n"), Direction::In));
    EXPECT_EQ(message(streams.read_line(id)), "invalid UTF-8 input line");
    EXPECT_EQ(MUST(streams.read_line(id)), "ok\n");
}

TEST_F(StreamsTest, BitAndLineAccessDoNotMix)
{
    Streams streams;
    uint32_t bits = MUST(streams.open(file("bits", "xy\n"), Direction::In));
    uint32_t lines = MUST(streams.open(file("lines", "xy\n"), Direction::In));
    // The first read settles the mode of a stream. Waiting for input counts as bit access, so it
    // is refused on the line stream too.
    MUST(streams.read_bit(bits));
    MUST(streams.read_line(lines));
    EXPECT_EQ(message(streams.read_line(bits)), "input stream is already in bit mode");
    EXPECT_EQ(message(streams.read_bit(lines)), "input stream is already in line mode");
    EXPECT_EQ(message(streams.wait_for_input(lines)), "input stream is already in line mode");
}

TEST_F(StreamsTest, TableAndKindErrors)
{
    Streams streams;
    uint32_t in = MUST(streams.open(file("in", "x"), Direction::In));
    uint32_t out = MUST(streams.open(path("out"), Direction::Out));
    EXPECT_EQ(in, 3u);
    EXPECT_EQ(out, 4u);
    MUST(streams.write_bit(true, out));

    EXPECT_EQ(message(streams.write_bit(true, in)), "expected an output stream");
    EXPECT_EQ(message(streams.write_text("x", STANDARD_INPUT)), "expected an output stream");
    EXPECT_EQ(message(streams.read_line(out)), "expected an input stream");
    EXPECT_EQ(message(streams.read_bit(out)), "expected an input stream"); // not its pending bit
    EXPECT_EQ(message(streams.wait_for_input(STANDARD_ERROR)), "expected an input stream");
    EXPECT_EQ(message(streams.open(path("missing/file"), Direction::In)),
        "No such file or directory (os error 2)");

    MUST(streams.close(in));
    EXPECT_EQ(streams.status(in), Status::Closed);
    EXPECT_EQ(message(streams.close(in)), "stream is closed");
    MUST(streams.close(STANDARD_OUTPUT));
    EXPECT_EQ(message(streams.write_bit(true, STANDARD_OUTPUT)), "stream is closed");
    // Ids 3 and 4 went to the first two opens. The failed open took none, and closing 3 did not
    // free it, so the next is 5.
    EXPECT_EQ(MUST(streams.open(file("again", ""), Direction::In)), 5u); // ids are never reused
}

TEST_F(StreamsTest, StandardInputBitsNeverBlock)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    int saved = ::dup(STDIN_FILENO);
    ::dup2(ends[0], STDIN_FILENO);

    Streams streams;
    // The pipe is empty but its writing end is open, so the answer is NotReady and not Eof.
    std::string idle = read_bits(streams, STANDARD_INPUT, 1);
    ASSERT_EQ(::write(ends[1], "\x40", 1), 1);
    auto waited = streams.wait_for_input(STANDARD_INPUT);
    std::string bits = read_bits(streams, STANDARD_INPUT, 8);
    ::close(ends[1]);
    // Eof can be seen only once the last writing end is closed, hence the close just before this
    // read.
    std::string end = read_bits(streams, STANDARD_INPUT, 1);

    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(ends[0]);
    // The results are checked only after the real standard input is back in place.
    EXPECT_EQ(idle, "-");
    EXPECT_TRUE(waited.ok());
    EXPECT_EQ(bits, "01000000");
    EXPECT_EQ(end, "E");
}

TEST_F(StreamsTest, LinesFromAPipeWaitForTheWriter)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Streams streams;
    // Opening by path gives the stream its own hold on the pipe, so ends[0] can be closed while
    // the stream goes on reading.
    uint32_t id = MUST(streams.open("/dev/fd/" + std::to_string(ends[0]), Direction::In));
    ::close(ends[0]);
    // One whole line and the start of the next arrive together; the stream has to keep tw until
    // the rest is written, to return two in one piece.
    ASSERT_EQ(::write(ends[1], "one\ntw", 6), 6);
    EXPECT_EQ(MUST(streams.read_line(id)), "one\n");
    ASSERT_EQ(::write(ends[1], "o\n", 2), 2);
    ::close(ends[1]);
    EXPECT_EQ(MUST(streams.read_line(id)), "two\n");
    EXPECT_EQ(MUST(streams.read_line(id)), std::nullopt);
}
