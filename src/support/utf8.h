// UTF-8 helpers shared by the readers, sources and the image decoder: strict
// validation with the standard description of the first fault, decoding of
// text already validated, encoding, and the Unicode White_Space property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace vorl::support::utf8 {

// Where validation stopped: [valid_up_to] bytes are well formed; the next
// [error_length] bytes form an invalid sequence, or no length when the text
// ends inside a sequence.
struct Utf8Error {
    std::size_t valid_up_to { 0 };
    std::optional<std::size_t> error_length;

    // "invalid utf-8 sequence of N bytes from index I" or
    // "incomplete utf-8 byte sequence from index I".
    std::string message() const;
};

// The first fault of [text] (overlong forms, surrogates and values above
// U+10FFFF are faults), or nothing when it is well-formed UTF-8.
std::optional<Utf8Error> validate(std::string_view text);

// Whether every byte of [text] is ASCII, which is valid UTF-8: a check cheap
// enough to make before validate, inline, for texts that nearly always are.
inline bool is_ascii(std::string_view text)
{
    uint64_t high = 0;
    std::size_t index = 0;
    for (; index + 8 <= text.size(); index += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + index, 8);
        high |= word;
    }
    for (; index < text.size(); ++index)
        high |= static_cast<unsigned char>(text[index]);
    return (high & 0x8080808080808080ull) == 0;
}

// The length of the sequence that starts with the byte [lead] of valid text.
inline std::size_t sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xe0)
        return 2;
    if (lead < 0xf0)
        return 3;
    return 4;
}

// Decodes the scalar value at [position] of valid [text] and advances past it.
inline char32_t decode(std::string_view text, std::size_t& position)
{
    auto const lead = static_cast<unsigned char>(text[position]);
    auto const length = sequence_length(lead);
    if (length == 1) {
        ++position;
        return lead;
    }
    char32_t value = lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(text[position + i]) & 0x3f);
    position += length;
    return value;
}

// Decodes the scalar value at [position] of any bytes and advances past it;
// an ill-formed sequence reads as U+FFFD and is skipped as a whole.
char32_t decode_lossy(std::string_view text, std::size_t& position);

// Removes a leading byte-order mark (U+FEFF) from [text], which then reads as
// if the mark were absent.
inline void drop_byte_order_mark(std::string& text)
{
    if (text.starts_with("\xef\xbb\xbf"))
        text.erase(0, 3);
}

// Appends the encoding of [code_point] to [out]; values that are not scalar
// values (surrogates, above U+10FFFF) are written as U+FFFD.
void append(std::string& out, char32_t code_point);

// [bytes] decoded lossily (see decode_lossy), without white space at either
// end, encoded again.
std::string trimmed_lossy(std::string_view bytes);

// Whether [code_point] has the Unicode White_Space property.
constexpr bool is_white_space(char32_t c)
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0d);
    if (c < 0x85)
        return false;
    return c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028
        || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

} // namespace vorl::support::utf8
