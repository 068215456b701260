// Key decoding of the document REPL: the bytes of a raw terminal become the
// events that the REPL's Bel side handles. Control sequences of modified keys
// and bracketed pastes are taken apart here; every other sequence (arrows,
// function keys) is dropped.
#pragma once

#include "support/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorl::repl {

// Where the REPL reads its bytes: the terminal, or a script in tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next byte, or nothing when none arrived within the time-out.
    virtual Result<std::optional<uint8_t>> read() = 0;
};

struct KeyEvent {
    enum class Kind {
        Text,
        Paste,
        Enter,
        Newline,
        Escape,
        Backspace,
        Exit,
    };
    Kind kind;
    // The byte of a text event, the normalised content of a paste.
    std::string bytes;
};

// The symbol name Bel receives for [kind].
std::string_view kind_name(KeyEvent::Kind kind);

class KeyDecoder {
public:
    explicit KeyDecoder(ByteSource& source)
        : m_source(source)
    {
    }

    // The event of the next key; nothing when the read timed out or the
    // bytes read make no event.
    Result<std::optional<KeyEvent>> next();

private:
    Result<std::optional<KeyEvent>> after_escape();
    Result<std::optional<KeyEvent>> control_sequence();
    Result<KeyEvent> paste();

    ByteSource& m_source;
    // A byte read after ESC that is decoded as the next key.
    std::optional<uint8_t> m_pending;
};

// A paste's content as Bel gets it: ill-formed UTF-8 replaced by U+FFFD, CR LF
// and lone CR made LF.
std::string normalize_paste(std::string_view content);

} // namespace vorl::repl
