// Streams over raw descriptors: files are read and written with read(2) and
// write(2), the standard output streams through the program's output writer,
// so no stdio buffer can hold bytes back or reorder them against `sys`
// children. Bit reads never block (standard input and pipes are polled first);
// line reads wait.
#include "os/streams.h"

#include "support/format.h"
#include "support/messages.h"
#include "support/utf8.h"
#include "os/output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorl::os::streams {

namespace {

// Reads errno at the moment of the call, so it must run before any other system call, such as
// close, can overwrite the value.
Error os_failure() { return Error(support::format::os_error(errno)); }

// Polls [fd] for input for up to [timeout_ms]; false when it is not ready or
// the wait was interrupted.
Result<bool> poll_input(int fd, int timeout_ms)
{
    pollfd ready { fd, POLLIN, 0 };
    int count = ::poll(&ready, 1, timeout_ms);
    // An interrupted wait is reported as not ready rather than as an error, leaving the caller to
    // decide whether to wait again.
    if (count < 0)
        return errno == EINTR ? Result<bool>(false) : Result<bool>(os_failure());
    // A positive count also covers hang-up and error conditions, which poll reports unasked. The
    // read that follows then yields end of file or the actual error.
    return count > 0;
}

// One read(2); none when it was interrupted or would block.
Result<std::optional<size_t>> read_once(int fd, char* buffer, size_t size)
{
    ssize_t count = ::read(fd, buffer, size);
    // Zero is a real answer here and means end of file; the empty optional below means that no
    // read completed.
    if (count >= 0)
        return std::optional<size_t>(static_cast<size_t>(count));
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
        return std::optional<size_t>();
    return os_failure();
}

// Passes on none both when the poll finds nothing and when the read itself is interrupted, so
// callers have one case to handle.
Result<std::optional<size_t>> poll_and_read(int fd, char* buffer, size_t size, int timeout_ms)
{
    if (!TRY(poll_input(fd, timeout_ms)))
        return std::optional<size_t>();
    return read_once(fd, buffer, size);
}

} // namespace

Result<std::optional<size_t>> read_ready(int fd, char* byte)
{
    return poll_and_read(fd, byte, 1, 0);
}

Result<std::optional<size_t>> stdin_read(char* buffer, size_t size, int timeout_ms)
{
    return poll_and_read(STDIN_FILENO, buffer, size, timeout_ms);
}

Stream::Stream(Kind kind, bool regular, int fd)
    : kind(kind)
    , regular(regular)
    , fd(fd)
{
}

Stream::Stream(Stream&& other) noexcept
    : mode(other.mode)
    , kind(other.kind)
    , regular(other.regular)
    , fd(other.fd)
    , pending(other.pending)
    , pending_count(other.pending_count)
    , lines(std::move(other.lines))
{
    // The moved-from stream is still destroyed, and without this its destructor would close the
    // descriptor the new stream now owns.
    other.fd = -1;
}

Stream::~Stream()
{
    // Standard descriptors belong to the process, so dropping their streams leaves 0, 1 and 2
    // open.
    if ((kind == Kind::FileInput || kind == Kind::FileOutput) && fd >= 0)
        ::close(fd);
}

Result<void> Stream::write(std::string_view bytes)
{
    switch (kind) {
    case Kind::FileOutput:
        return os::output::write_all(fd, bytes);
    case Kind::StandardOutput:
        return os::output::print(os::output::Target::StandardOutput, bytes);
    case Kind::StandardError:
        return os::output::print(os::output::Target::StandardError, bytes);
    default:
        return Error(msg::expected_output_stream);
    }
}

Result<void> Stream::flush()
{
    switch (kind) {
    case Kind::FileOutput:
        return {}; // file writes are never buffered
    case Kind::StandardOutput:
    case Kind::StandardError:
        return os::output::flush();
    default:
        return Error(msg::expected_output_stream);
    }
}

Streams::Streams()
{
    m_table.emplace(STANDARD_INPUT, Stream(Kind::StandardInput, false, STDIN_FILENO));
    m_table.emplace(STANDARD_OUTPUT, Stream(Kind::StandardOutput, false, STDOUT_FILENO));
    m_table.emplace(STANDARD_ERROR, Stream(Kind::StandardError, false, STDERR_FILENO));
}

Result<Stream*> Streams::stream(uint32_t id)
{
    auto found = m_table.find(id);
    if (found == m_table.end())
        return Error(msg::stream_is_closed);
    // The address of a map element survives later insertions and rehashing, but closing this id
    // makes the pointer dangle.
    return &found->second;
}

Result<uint32_t> Streams::open(std::string_view path, Direction direction)
{
    std::string name(path);
    if (name.find('\0') != std::string::npos)
        return Error(msg::path_contains_nul);

    Kind kind = Kind::FileInput;
    bool regular = false;
    int fd = -1;
    if (direction == Direction::In) {
        // Close-on-exec keeps table descriptors from leaking into programs started while the
        // stream is open.
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return os_failure();
        struct stat info;
        if (::fstat(fd, &info) < 0) {
            // The error is captured before close, which may change errno.
            Error error = os_failure();
            ::close(fd);
            return error;
        }
        regular = S_ISREG(info.st_mode);
    } else {
        kind = Kind::FileOutput;
        // Creates a missing file, with 0666 narrowed by the process umask, and empties an existing
        // one at once, before anything is written.
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            return os_failure();
    }

    // Checked before the increment so the counter cannot wrap round to ids in use. No Stream owns
    // the descriptor yet, so it has to be closed by hand.
    if (m_next_id == std::numeric_limits<uint32_t>::max()) {
        ::close(fd);
        return Error(msg::too_many_streams);
    }
    uint32_t id = m_next_id++;
    m_table.emplace(id, Stream(kind, regular, fd));
    return id;
}

Result<void> Streams::close(uint32_t id)
{
    Stream* stream = TRY(this->stream(id));
    if (stream->is_output()) {
        // A refusal leaves the stream in the table, so the caller can supply the missing bits and
        // close again.
        if (stream->pending_count != 0)
            return Error(msg::incomplete_output_byte);
        TRY(stream->flush());
    }
    // Erasing runs the Stream destructor, which closes the descriptor of a file.
    m_table.erase(id);
    return {};
}

Status Streams::status(uint32_t id) const
{
    // An id that was never handed out and one already closed both answer Closed.
    auto found = m_table.find(id);
    if (found == m_table.end())
        return Status::Closed;
    return found->second.is_input() ? Status::In : Status::Out;
}

Result<BitRead> Streams::read_bit(uint32_t id)
{
    Stream* stream = TRY(this->stream(id));
    if (stream->mode == Mode::Lines)
        return Error(msg::input_in_line_mode);
    // Refused before looking at pending bits: on an output stream those are a
    // partial output byte, not input.
    if (!stream->is_input())
        return Error(msg::expected_input_stream);

    // The count is lowered first and then serves as the shift. For byte 0x41 (01000001) the first
    // call returned bit 7 and left 7 pending; the next shifts by 6 and returns One.
    if (stream->pending_count > 0) {
        --stream->pending_count;
        return (stream->pending >> stream->pending_count) & 1 ? BitRead::One : BitRead::Zero;
    }

    char byte = 0;
    std::optional<size_t> count;
    if (stream->kind == Kind::StandardInput)
        count = TRY(stdin_read(&byte, 1, 0));
    else if (stream->regular)
        count = TRY(read_once(stream->fd, &byte, 1));
    else
        count = TRY(read_ready(stream->fd, &byte));
    // Returning before the mode is set keeps an untouched stream Fresh, so it can still be read by
    // lines.
    if (!count)
        return BitRead::NotReady;

    // End of file counts as a completed read and also commits the stream to bits.
    stream->mode = Mode::Bits;
    if (*count == 0)
        return BitRead::Eof;
    stream->pending = static_cast<uint8_t>(byte);
    stream->pending_count = 7;
    return stream->pending & 0x80 ? BitRead::One : BitRead::Zero;
}

Result<void> Streams::write_bit(bool bit, uint32_t id)
{
    Stream* stream = TRY(this->stream(id));
    if (!stream->is_output())
        return Error(msg::expected_output_stream);
    // Earlier bits move up and the new one enters at the bottom: pending 101 followed by a 1
    // becomes 1011.
    auto byte = static_cast<uint8_t>((stream->pending << 1) | (bit ? 1 : 0));
    if (stream->pending_count == 7) {
        char out = static_cast<char>(byte);
        // The pending state is cleared only after the write succeeds, so a failure keeps the seven
        // earlier bits and the same bit can be offered again.
        TRY(stream->write(std::string_view(&out, 1)));
        stream->pending = 0;
        stream->pending_count = 0;
    } else {
        stream->pending = byte;
        ++stream->pending_count;
    }
    return {};
}

Result<std::optional<std::string>> Streams::read_line(uint32_t id)
{
    Stream* stream = TRY(this->stream(id));
    if (!stream->is_input())
        return Error(msg::expected_input_stream);
    if (stream->mode == Mode::Bits)
        return Error(msg::input_in_bit_mode);
    // Line mode is fixed before any byte arrives, so bit reads are ruled out even if this call
    // fails or finds end of file.
    if (stream->mode == Mode::Fresh) {
        stream->lines = std::make_unique<LineBuffer>();
        stream->mode = Mode::Lines;
    }
    LineBuffer& buffer = *stream->lines;

    std::string line;
    for (;;) {
        char const* unread = buffer.data.data() + buffer.position;
        size_t available = buffer.filled - buffer.position;
        if (auto const* newline = static_cast<char const*>(std::memchr(unread, '\n', available))) {
            size_t length = static_cast<size_t>(newline - unread) + 1;
            line.append(unread, length);
            buffer.position += length;
            // Validation waits for the whole line because a character may straddle two refills.
            // The line is already consumed, so after a failure the next call starts at the
            // following line.
            if (support::utf8::validate(line))
                return Error(msg::invalid_utf8_input_line);
            return std::optional<std::string>(std::move(line));
        }
        // Without a newline, everything unread moves into the line, and the emptied buffer can be
        // refilled from its start.
        line.append(unread, available);
        buffer.position = 0;
        buffer.filled = 0;

        std::optional<size_t> count;
        if (stream->kind == Kind::StandardInput)
            count = TRY(stdin_read(buffer.data.data(), LINE_BUFFER_SIZE, -1));
        else if (stream->regular)
            count = TRY(read_once(stream->fd, buffer.data.data(), LINE_BUFFER_SIZE));
        else
            count = TRY(poll_and_read(stream->fd, buffer.data.data(), LINE_BUFFER_SIZE, -1));
        if (!count)
            continue; // interrupted: wait again
        // End of file is clean only between lines: a file holding "a\nb" gives "a\n" and then the
        // truncation error.
        if (*count == 0) {
            if (line.empty())
                return std::optional<std::string>();
            return Error(msg::truncated_input_line);
        }
        buffer.filled = *count;
    }
}

Result<void> Streams::write_text(std::string_view text, uint32_t id)
{
    Stream* stream = TRY(this->stream(id));
    if (!stream->is_output())
        return Error(msg::expected_output_stream);
    unsigned const shift = stream->pending_count;
    if (shift == 0)
        return stream->write(text);

    // The pending bits come first; each text byte is split, its high bits
    // completing the current byte and its low [shift] bits carried over.
    std::string bytes(text.size(), '\0');
    unsigned carry = stream->pending;
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<uint8_t>(text[i]);
        // With pending 101 and byte 0x41, shift is 3: 10100000 joined with 00001000 writes 0xA8,
        // and the low bits 001 are carried.
        bytes[i] = static_cast<char>(((carry << (8 - shift)) | (b >> shift)) & 0xFF);
        carry = b & ((1u << shift) - 1);
    }
    TRY(stream->write(bytes));
    // Whole bytes went out, so the pending count stays the same and only the bits change, once the
    // write has succeeded.
    stream->pending = static_cast<uint8_t>(carry);
    return {};
}

Result<void> Streams::wait_for_input(uint32_t id)
{
    Stream* stream = TRY(this->stream(id));
    if (stream->mode == Mode::Lines)
        return Error(msg::input_in_line_mode);
    if (!stream->is_input())
        return Error(msg::expected_input_stream);
    int fd = stream->kind == Kind::StandardInput ? STDIN_FILENO : stream->fd;
    // With no time limit, false can only mean an interruption, so the wait restarts. Nothing is
    // read and the mode stays as it was.
    while (!TRY(poll_input(fd, -1))) { }
    return {};
}

} // namespace vorl::os::streams
