// Validation follows the well-formed byte sequences of Unicode (table 3-7):
// the second byte's range depends on the lead byte, which rules out overlong
// forms, surrogates and values above U+10FFFF in one comparison.
#include "support/utf8.h"

#include "support/messages.h"

#include <cstdint>
#include <cstring>

namespace vorl::support::utf8 {

// A present length means the bytes can't be part of well-formed text; an absent one means the text
// stopped inside a sequence that more bytes might still complete.
std::string Utf8Error::message() const
{
    if (error_length)
        return msg::invalid_utf8_sequence(*error_length, valid_up_to);
    return msg::incomplete_utf8_sequence(valid_up_to);
}

std::optional<Utf8Error> validate(std::string_view text)
{
    auto const size = text.size();
    std::size_t i = 0;
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    while (i < size) {
        // Eight ASCII bytes at a time.
        if (size - i >= 8) {
            // memcpy allows a read at any alignment, and byte order doesn't matter because the
            // mask tests the top bit of all eight bytes. A word holding a non-ASCII byte falls
            // through to the code below, which advances by one character before the word test is
            // tried again.
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        auto const lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xbf; // range of the second byte
        // C0 and C1 could only start overlong forms, so two-byte leads begin at C2. Stray
        // continuation bytes and F5 upward end in the last branch as one-byte faults.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0)
                low = 0xa0;
            else if (lead == 0xed)
                high = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0)
                low = 0x90;
            else if (lead == 0xf4)
                high = 0x8f;
        } else {
            return Utf8Error { i, 1 };
        }
        // Count the bytes that continue the sequence correctly.
        std::size_t good = 1;
        // good counts the lead plus the bytes accepted so far and becomes the fault's length: E2
        // 82 41 stops at 41 with good at 2.
        while (good < length && i + good < size) {
            auto const b = byte(i + good);
            bool const fits = good == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xbf);
            if (!fits)
                return Utf8Error { i, good };
            ++good;
        }
        if (good < length)
            return Utf8Error { i, std::nullopt };
        i += length;
    }
    return std::nullopt;
}

char32_t decode_lossy(std::string_view text, std::size_t& position)
{
    auto const lead = static_cast<unsigned char>(text[position]);
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    // The window holds at most this one sequence, so a fault in it lies at offset 0. If the text
    // ends with E2 82, validate gives no error length and both bytes are skipped for a single
    // U+FFFD.
    auto const window = text.substr(position, sequence_length(lead));
    if (auto const error = validate(window); error && error->valid_up_to == 0) {
        position += error->error_length.value_or(window.size());
        return 0xfffd;
    }
    return decode(text, position);
}

void append(std::string& out, char32_t c)
{
    if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        c = 0xfffd;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC: its top 4 bits, then two groups of 6.
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

std::string trimmed_lossy(std::string_view bytes)
{
    // Decoding everything first lets the end be trimmed by whole characters, including multi-byte
    // spaces such as U+3000.
    std::u32string characters;
    for (size_t position = 0; position < bytes.size();)
        characters.push_back(decode_lossy(bytes, position));
    size_t first = 0;
    size_t last = characters.size();
    while (first < last && is_white_space(characters[first]))
        ++first;
    // For text that is all white space, first has already reached last, so the result is empty.
    while (last > first && is_white_space(characters[last - 1]))
        --last;
    std::string text;
    for (size_t index = first; index < last; ++index)
        append(text, characters[index]);
    return text;
}

} // namespace vorl::support::utf8
