/*
 * Turns single bytes into key events, reading on only as far as the key needs. The first byte
 * decides: most keys are complete with it, while ESC leads on to the control sequences and,
 * through them, to pastes. A byte read after ESC that does not belong to a sequence is held in
 * m_pending, which the next call takes before it reads from the source.
 */
#include "repl/keys.h"

#include "support/utf8.h"

namespace vorl::repl {

namespace {

constexpr uint8_t ESC = 0x1b;
constexpr size_t CONTROL_BODY_LIMIT = 32;
constexpr std::string_view PASTE_END = "\x1b[201~";

KeyEvent event(KeyEvent::Kind kind)
{
    return KeyEvent { kind, {} };
}

// The event of a control-sequence body read whole.
std::optional<KeyEvent> sequence_event(std::string_view body)
{
    // Terminals report a modified key in one of two spellings, ending in u or in ~; both give the
    // same event.
    if (body == "13;2u" || body == "27;2;13~")
        return event(KeyEvent::Kind::Newline);
    if (body == "100;5u" || body == "27;5;100~")
        return event(KeyEvent::Kind::Exit);
    return std::nullopt;
}

} // namespace

std::string_view kind_name(KeyEvent::Kind kind)
{
    switch (kind) {
    case KeyEvent::Kind::Text:
        return "text";
    case KeyEvent::Kind::Paste:
        return "paste";
    case KeyEvent::Kind::Enter:
        return "enter";
    case KeyEvent::Kind::Newline:
        return "newline";
    case KeyEvent::Kind::Escape:
        return "escape";
    case KeyEvent::Kind::Backspace:
        return "backspace";
    case KeyEvent::Kind::Exit:
        return "exit";
    }
    return "text";
}

Result<std::optional<KeyEvent>> KeyDecoder::next()
{
    uint8_t byte;
    if (m_pending) {
        byte = *m_pending;
        m_pending.reset();
    } else {
        auto read = TRY(m_source.read());
        if (!read)
            return std::optional<KeyEvent> {};
        byte = *read;
    }
    switch (byte) {
    // Raw mode turns ISIG off, so Ctrl-C arrives as a byte and not as a signal. TerminalInput also
    // answers 0x04 once when its input ends.
    case 0x03:
    case 0x04:
        return std::optional { event(KeyEvent::Kind::Exit) };
    case 0x08:
    case 0x7f:
        return std::optional { event(KeyEvent::Kind::Backspace) };
    // Raw mode turns ICRNL off, which keeps line feed apart from the carriage return of the Enter
    // key.
    case 0x0a:
        return std::optional { event(KeyEvent::Kind::Newline) };
    case 0x0d:
        return std::optional { event(KeyEvent::Kind::Enter) };
    case ESC:
        return after_escape();
    default:
        break;
    }
    // Bytes from 0x80 up pass singly as text, without a check that they form UTF-8. Control bytes
    // not named above, except tab, make no event.
    if (byte == 0x09 || byte >= 0x20)
        return std::optional { KeyEvent { KeyEvent::Kind::Text, std::string(1, static_cast<char>(byte)) } };
    return std::optional<KeyEvent> {};
}

Result<std::optional<KeyEvent>> KeyDecoder::after_escape()
{
    auto next = TRY(m_source.read());
    if (next && *next == '[')
        return control_sequence();
    // ESC followed by a gives Escape now and the text a on the next call. After a time-out this
    // stays empty.
    m_pending = next;
    return std::optional { event(KeyEvent::Kind::Escape) };
}

Result<std::optional<KeyEvent>> KeyDecoder::control_sequence()
{
    std::string body;
    while (body.size() < CONTROL_BODY_LIMIT) {
        auto byte = TRY(m_source.read());
        if (!byte)
            break;
        body += static_cast<char>(*byte);
        // A byte in this range ends the sequence: in 13;2u the digits and the semicolon lie below
        // 0x40, and u is 0x75.
        if (*byte >= 0x40 && *byte <= 0x7e) {
            if (body == "200~")
                return std::optional { TRY(paste()) };
            return sequence_event(body);
        }
    }
    if (body.size() == CONTROL_BODY_LIMIT)
        return std::optional<KeyEvent> {};
    return sequence_event(body);
}

Result<KeyEvent> KeyDecoder::paste()
{
    std::string content;
    // A time-out does not end a paste; reading goes on until the end marker or a failing read.
    while (!std::string_view(content).ends_with(PASTE_END)) {
        auto byte = TRY(m_source.read());
        if (byte)
            content += static_cast<char>(*byte);
    }
    content.resize(content.size() - PASTE_END.size());
    return KeyEvent { KeyEvent::Kind::Paste, normalize_paste(content) };
}

std::string normalize_paste(std::string_view content)
{
    std::string text;
    text.reserve(content.size());
    for (size_t position = 0; position < content.size();) {
        char32_t c = support::utf8::decode_lossy(content, position);
        if (c == '\r') {
            // decode_lossy has moved position past the CR, so this looks at the byte after it. CR
            // LF thus gives one line feed, not two.
            if (position < content.size() && content[position] == '\n')
                ++position;
            c = '\n';
        }
        support::utf8::append(text, c);
    }
    return text;
}

} // namespace vorl::repl
