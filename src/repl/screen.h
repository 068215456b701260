// Drawing the REPL's editing area in place: the prompt and the editing text
// are written below the transcript and rewritten from their first row on
// every change.
#pragma once

#include "support/result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorl::repl {

// Where the REPL writes: the terminal, or a buffer in tests.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual Result<void> write(std::string_view bytes) = 0;
    virtual Result<void> flush() = 0;
    // The number of columns of a row, when known.
    virtual std::optional<size_t> columns() = 0;
};

// [bytes] as shown: ill-formed UTF-8 and control characters other than tab
// and line feed become U+FFFD.
std::string visible(std::string_view bytes);

// The number of rows the cursor lies below the first row after [text] is
// written from the start of a row: each line feed, and each row the terminal
// wraps at [columns]. Without a width only the line feeds count.
size_t rows_below(std::string_view text, std::optional<size_t> columns);

// Rewrites the prompt and the editing bytes over [drawn], the text the last
// draw wrote from the start of the prompt's row (empty when the cursor is at
// the start of a row of its own), and flushes; answers the text written now.
Result<std::string> draw(TextSink& sink, std::string_view prompt, std::string_view bytes, std::string_view drawn);

} // namespace vorl::repl
