/*
 * Turns bytes from a descriptor into length-prefixed text frames, and text into the bytes of one
 * frame. read takes the count and then the text through read_exact, which loops over read_some,
 * where the system calls are made. encode touches no descriptor and leaves the writing to its
 * caller. Bytes read ahead stay in the reader, so successive frames must go through the same one.
 */
#include "os/adapter_frame.h"

#include "support/format.h"
#include "support/messages.h"
#include "support/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vorl::os::adapter_frame {

Result<size_t> BufferedReader::read_some(char* buffer, size_t size)
{
    // The descriptor is read only once the buffer is drained; otherwise the direct read below
    // would overtake buffered bytes.
    if (m_position == m_filled) {
        if (size >= m_buffer.size()) {
            // A large read bypasses the buffer.
            for (;;) {
                ssize_t count = ::read(m_fd, buffer, size);
                if (count >= 0)
                    return static_cast<size_t>(count);
                if (errno != EINTR)
                    return Error(support::format::os_error(errno));
            }
        }
        for (;;) {
            ssize_t count = ::read(m_fd, m_buffer.data(), m_buffer.size());
            if (count >= 0) {
                m_position = 0;
                m_filled = static_cast<size_t>(count);
                break;
            }
            if (errno != EINTR)
                return Error(support::format::os_error(errno));
        }
    }
    // With 10 bytes filled and 4 taken, a request for 8 gets 6. At end of data m_filled is 0, so
    // the answer is 0.
    size_t count = std::min(size, m_filled - m_position);
    std::memcpy(buffer, m_buffer.data() + m_position, count);
    m_position += count;
    return count;
}

Result<void> BufferedReader::read_exact(char* buffer, size_t size)
{
    while (size > 0) {
        size_t count = TRY(read_some(buffer, size));
        if (count == 0)
            return Error(msg::failed_to_fill_buffer);
        buffer += count;
        size -= count;
    }
    return {};
}

Result<std::optional<std::string>> read(BufferedReader& reader)
{
    unsigned char length_bytes[4];
    // The first byte is read alone to tell a clean end between frames from one inside a frame,
    // which read_exact reports as an error.
    if (TRY(reader.read_some(reinterpret_cast<char*>(length_bytes), 1)) == 0)
        return std::optional<std::string>();
    TRY(reader.read_exact(reinterpret_cast<char*>(length_bytes) + 1, 3));
    uint32_t length = uint32_t(length_bytes[0]) | uint32_t(length_bytes[1]) << 8
        | uint32_t(length_bytes[2]) << 16 | uint32_t(length_bytes[3]) << 24;
    // Checked before the string is allocated, as a garbled count could ask for almost 4 GiB.
    if (length > MAX_FRAME_SIZE)
        return Error(msg::adapter_frame_too_large);
    std::string text(length, '\0');
    TRY(reader.read_exact(text.data(), length));
    if (auto fault = support::utf8::validate(text))
        return Error(fault->message());
    return std::optional<std::string>(std::move(text));
}

Result<std::string> encode(std::string_view text)
{
    if (text.size() > MAX_FRAME_SIZE)
        return Error(msg::adapter_frame_too_large);
    auto length = static_cast<uint32_t>(text.size());
    std::string bytes;
    bytes.reserve(4 + text.size());
    // Lowest byte first, as read expects: a length of 300 becomes 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((length >> shift) & 0xFF));
    bytes.append(text);
    return bytes;
}

} // namespace vorl::os::adapter_frame
