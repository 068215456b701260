// Frames of the Codex adapter protocol: a 32-bit little-endian byte count and
// that many bytes of UTF-8 text, at most MAX_FRAME_SIZE of them, the same in
// both directions.
#pragma once

#include "support/result.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vorl::os::adapter_frame {

inline constexpr size_t MAX_FRAME_SIZE = 1048576;

// A buffered reader over a descriptor it does not own.
class BufferedReader {
public:
    explicit BufferedReader(int fd)
        : m_fd(fd)
    {
    }

    // Reads what one read(2) gives (or what is buffered), up to [size] bytes;
    // 0 at end of data.
    Result<size_t> read_some(char* buffer, size_t size);

    // Reads exactly [size] bytes; end of data first fails with "failed to fill
    // whole buffer".
    Result<void> read_exact(char* buffer, size_t size);

private:
    int m_fd;
    std::array<char, 8192> m_buffer;
    size_t m_position { 0 };
    size_t m_filled { 0 };
};

// Reads one frame; none when the data ends before its first byte. Fails with
// "adapter frame too large", "failed to fill whole buffer", the UTF-8 error's
// text or the system's.
Result<std::optional<std::string>> read(BufferedReader& reader);

// The bytes of one frame holding [text]; fails with "adapter frame too large".
Result<std::string> encode(std::string_view text);

} // namespace vorl::os::adapter_frame
