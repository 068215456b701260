// The cursor goes back to the prompt's row by as many rows as the text of
// the last draw takes: its line feeds, and the rows the terminal wraps.
// Wrapping is followed the way terminals do it: a character that fills the
// last column leaves the cursor there until the next character moves it on,
// and a wide character that does not fit starts the next row. The rows are
// counted at the width the terminal has at the time of the redraw: a
// terminal that is resized re-wraps the rows it wrapped itself (tmux and the
// usual emulators do), and the cursor stays at the end of the text.
#include "repl/screen.h"

#include "support/utf8.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vorl::repl {

namespace {

constexpr size_t TAB_STOP = 8;

using Range = std::pair<char32_t, char32_t>;

// Combining marks, joiners and selectors that take no column.
constexpr std::array ZERO_WIDTH = std::to_array<Range>({
    { 0x0300, 0x036f }, { 0x0483, 0x0489 }, { 0x0591, 0x05bd }, { 0x05bf, 0x05bf }, { 0x05c1, 0x05c2 },
    { 0x05c4, 0x05c5 }, { 0x05c7, 0x05c7 }, { 0x0610, 0x061a }, { 0x064b, 0x065f }, { 0x0670, 0x0670 },
    { 0x06d6, 0x06dc }, { 0x06df, 0x06e4 }, { 0x06e7, 0x06e8 }, { 0x06ea, 0x06ed }, { 0x0e31, 0x0e31 },
    { 0x0e34, 0x0e3a }, { 0x0e47, 0x0e4e }, { 0x1ab0, 0x1aff }, { 0x1dc0, 0x1dff }, { 0x200b, 0x200f },
    { 0x2060, 0x2064 }, { 0x20d0, 0x20ff }, { 0xfe00, 0xfe0f }, { 0xfe20, 0xfe2f }, { 0xfeff, 0xfeff },
    { 0xe0100, 0xe01ef },
});

// East Asian wide and fullwidth characters and emoji presentation.
constexpr std::array DOUBLE_WIDTH = std::to_array<Range>({
    { 0x1100, 0x115f }, { 0x231a, 0x231b }, { 0x2329, 0x232a }, { 0x23e9, 0x23ec }, { 0x23f0, 0x23f0 },
    { 0x23f3, 0x23f3 }, { 0x25fd, 0x25fe }, { 0x2614, 0x2615 }, { 0x2648, 0x2653 }, { 0x267f, 0x267f },
    { 0x2693, 0x2693 }, { 0x26a1, 0x26a1 }, { 0x26aa, 0x26ab }, { 0x26bd, 0x26be }, { 0x26c4, 0x26c5 },
    { 0x26ce, 0x26ce }, { 0x26d4, 0x26d4 }, { 0x26ea, 0x26ea }, { 0x26f2, 0x26f3 }, { 0x26f5, 0x26f5 },
    { 0x26fa, 0x26fa }, { 0x26fd, 0x26fd }, { 0x2705, 0x2705 }, { 0x270a, 0x270b }, { 0x2728, 0x2728 },
    { 0x274c, 0x274c }, { 0x274e, 0x274e }, { 0x2753, 0x2755 }, { 0x2757, 0x2757 }, { 0x2795, 0x2797 },
    { 0x27b0, 0x27b0 }, { 0x27bf, 0x27bf }, { 0x2b1b, 0x2b1c }, { 0x2b50, 0x2b50 }, { 0x2b55, 0x2b55 },
    { 0x2e80, 0x303e }, { 0x3041, 0x33ff }, { 0x3400, 0x4dbf }, { 0x4e00, 0x9fff }, { 0xa000, 0xa4cf },
    { 0xa960, 0xa97f }, { 0xac00, 0xd7a3 }, { 0xf900, 0xfaff }, { 0xfe10, 0xfe19 }, { 0xfe30, 0xfe6f },
    { 0xff00, 0xff60 }, { 0xffe0, 0xffe6 }, { 0x16fe0, 0x16fe4 }, { 0x17000, 0x18aff }, { 0x1b000, 0x1b2ff },
    { 0x1f004, 0x1f004 }, { 0x1f0cf, 0x1f0cf }, { 0x1f18e, 0x1f18e }, { 0x1f191, 0x1f19a }, { 0x1f200, 0x1f251 },
    { 0x1f300, 0x1f64f }, { 0x1f680, 0x1f6ff }, { 0x1f900, 0x1f9ff }, { 0x1fa70, 0x1faff }, { 0x20000, 0x2fffd },
    { 0x30000, 0x3fffd },
});

template<size_t N>
bool in_ranges(std::array<Range, N> const& ranges, char32_t c)
{
    auto after = std::upper_bound(ranges.begin(), ranges.end(), c, [](char32_t c, Range const& range) { return c < range.first; });
    return after != ranges.begin() && c <= std::prev(after)->second;
}

size_t display_width(char32_t c)
{
    if (c < 0x20 || (c >= 0x7f && c < 0xa0) || in_ranges(ZERO_WIDTH, c))
        return 0;
    return in_ranges(DOUBLE_WIDTH, c) ? 2 : 1;
}

bool replaced(char32_t c)
{
    return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7f && c <= 0x9f);
}

} // namespace

std::string visible(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (size_t position = 0; position < bytes.size();) {
        char32_t c = support::utf8::decode_lossy(bytes, position);
        support::utf8::append(text, replaced(c) ? 0xfffd : c);
    }
    return text;
}

size_t rows_below(std::string_view text, std::optional<size_t> columns)
{
    size_t rows = 0;
    if (!columns || *columns == 0) {
        for (char byte : text)
            rows += byte == '\n';
        return rows;
    }
    size_t width = *columns;
    size_t column = 0;
    bool wrap_pending = false;
    for (size_t position = 0; position < text.size();) {
        char32_t c = support::utf8::decode_lossy(text, position);
        if (c == '\n') {
            ++rows;
            column = 0;
            wrap_pending = false;
            continue;
        }
        if (c == '\t') {
            if (!wrap_pending)
                column = std::min((column / TAB_STOP + 1) * TAB_STOP, width - 1);
            continue;
        }
        size_t advance = display_width(c);
        if (advance == 0)
            continue;
        if (wrap_pending || column + advance > width) {
            ++rows;
            column = 0;
            wrap_pending = false;
        }
        column += advance;
        if (column >= width) {
            column = width - 1;
            wrap_pending = true;
        }
    }
    return rows;
}

Result<std::string> draw(TextSink& sink, std::string_view prompt, std::string_view bytes, std::string_view drawn)
{
    std::string out = "\r";
    if (size_t rows = rows_below(drawn, sink.columns()); rows > 0)
        out += "\x1b[" + std::to_string(rows) + "A";
    out += "\x1b[J";
    size_t start = out.size();
    out += prompt;
    out += visible(bytes);
    TRY(sink.write(out));
    TRY(sink.flush());
    return out.substr(start);
}

} // namespace vorl::repl
