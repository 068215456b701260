// The stream table behind Bel's numbered streams.
//
// A Bel stream value is only a 32-bit id into its evaluator's table. Ids 0, 1
// and 2 are the standard streams; `open` hands out ids from 3 upwards and
// never reuses one. An input stream is read either bit by bit or by whole
// lines, never both; an output stream takes bits (most significant first) and
// text, and text written between bits keeps the bit alignment. Every write
// reaches its descriptor (or the program's output writer, flushed) before the
// operation returns; only a partial output byte and the unread rest of a line
// buffer are ever held back.
//
// This layer knows ids and texts only; turning Bel values into ids, bits and
// strings is the primitives' work.
#pragma once

#include "support/result.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorl::os::streams {

inline constexpr uint32_t STANDARD_INPUT = 0;
inline constexpr uint32_t STANDARD_OUTPUT = 1;
inline constexpr uint32_t STANDARD_ERROR = 2;

// Bytes one refill of a line-mode stream reads at most: a line longer than
// this takes several reads, a short one is answered from the buffer.
inline constexpr size_t LINE_BUFFER_SIZE = 8192;

// Stored in this order; 0 and 2 are input kinds, the others output kinds.
enum class Kind : uint8_t {
    FileInput,
    FileOutput,
    StandardInput,
    StandardOutput,
    StandardError,
};

// How an input stream has been used so far; the first completed read fixes it.
enum class Mode : uint8_t {
    Fresh,
    Bits,
    Lines,
};

enum class Direction {
    In,
    Out,
};

enum class Status {
    Closed,
    In,
    Out,
};

// The answer of a bit read: a bit, nothing available yet, or end of file.
enum class BitRead {
    Zero,
    One,
    NotReady,
    Eof,
};

struct LineBuffer {
    std::array<char, LINE_BUFFER_SIZE> data {};
    uint64_t position { 0 }; // next unread byte
    uint64_t filled { 0 };   // valid bytes; position <= filled
};

class Stream {
public:
    Stream(Kind kind, bool regular, int fd);
    Stream(Stream&& other) noexcept;
    Stream& operator=(Stream&&) = delete;
    Stream(Stream const&) = delete;
    ~Stream(); // closes a file descriptor; never writes a partial byte

    bool is_input() const { return kind == Kind::FileInput || kind == Kind::StandardInput; }
    bool is_output() const { return !is_input(); }

    // Writes [bytes] through the stream's writer and flushes: the descriptor of
    // a file, else the program's output writer. Fails on an input stream with
    // "expected an output stream".
    Result<void> write(std::string_view bytes);

    // Makes sure nothing written to the stream is held in a host buffer.
    Result<void> flush();

    Mode mode { Mode::Fresh };
    Kind kind;
    bool regular; // an input file that the file system calls regular
    int fd;       // owned by file kinds; the standard kinds use 0, 1 and 2
    uint8_t pending { 0 };
    uint8_t pending_count { 0 };
    std::unique_ptr<LineBuffer> lines; // set in mode Lines
};

class Streams {
public:
    // A table holding the three standard streams; the next id is 3.
    Streams();
    Streams(Streams&&) = default;
    Streams& operator=(Streams&&) = default;

    // The stream with [id]; "stream is closed" when there is none.
    Result<Stream*> stream(uint32_t id);

    // Opens [path] (relative to the working directory, taken literally) and
    // answers its new id.
    Result<uint32_t> open(std::string_view path, Direction direction);

    // Removes stream [id]; an output stream must hold no partial byte.
    Result<void> close(uint32_t id);

    Status status(uint32_t id) const;

    // Hands out the next bit of input stream [id], most significant first.
    // Never blocks: nothing available answers NotReady.
    Result<BitRead> read_bit(uint32_t id);

    // Adds one bit to output stream [id]; every eighth bit writes a byte.
    Result<void> write_bit(bool bit, uint32_t id);

    // The next line of input stream [id], its newline included; none at end of
    // file. Waits for input on standard input and on non-regular files.
    Result<std::optional<std::string>> read_line(uint32_t id);

    // Writes [text] to output stream [id], shifted behind its pending bits.
    Result<void> write_text(std::string_view text, uint32_t id);

    // Waits until the descriptor of input stream [id] is readable.
    Result<void> wait_for_input(uint32_t id);

private:
    std::unordered_map<uint32_t, Stream> m_table;
    uint32_t m_next_id { 3 };
};

// Reads at most one byte from [fd] if it is readable right now; none when it
// is not (or the wait was interrupted). Answers the number of bytes read.
Result<std::optional<size_t>> read_ready(int fd, char* byte);

// Waits up to [timeout_ms] (-1: without limit) for standard input, then reads
// at most [size] bytes; none when nothing arrived in time or the wait was
// interrupted.
Result<std::optional<size_t>> stdin_read(char* buffer, size_t size, int timeout_ms);

} // namespace vorl::os::streams
