// Reader: the bootstrap reader, which turns text into Bel values before (or
// without) the library's own reader. It reads a fixed subset: lists with
// dotted tails, square-bracket functions, the three quote characters, strings,
// characters and words. There are no numbers: a word of digits is a symbol.
//
// The reader is a loop over an explicit stack of open lists and quotes, so the
// depth of nesting never reaches the C++ stack; nesting is limited to 128
// anyway. Every form it returns that is a pair carries a source site with the
// line where the form began (only the form's first pair; the list spine and
// the parts of a square-bracket form get none). Symbols are interned per
// reader: every occurrence of one word shares one name storage, which the
// global-symbol cache keys on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "value/value.h"
#include "support/result.h"
#include "os/source.h"
#include "os/source_site.h"

namespace vorl::bootstrap_reader {

class Reader {
public:
    // Forms nested this deep or deeper fail to read: the same bound as the
    // Bel reader's budget of 128, so both readers accept the same forms, and
    // it keeps the reader's frame stack small.
    static constexpr std::uint32_t MAX_DEPTH = 128;

    // A reader at the start of [text] (which must outlive it), on line 1,
    // without a source.
    explicit Reader(std::string_view text);

    // Whether [c] ends a word: Unicode white space and ( ) ' \ " ; [ ] ` , ¦ #.
    static bool is_break(char32_t c);

    // Skips white space and comments, up to the next form or the end.
    void skip_trivia();

    // Reads one form nested [depth] deep (top-level callers pass 0).
    Result<Value> read_form(std::uint32_t depth = 0);

    // Reads the one form of the whole text; fails unless only trivia follows.
    Result<Value> read_one();

    // The byte offset of the next unread character.
    std::size_t position() const { return m_position; }
    bool at_end() const { return m_position >= m_text.size(); }
    std::string_view text() const { return m_text; }

    // The line of the next unread character; callers reading a block that
    // starts further down a document set it first.
    std::uint64_t line() const { return m_line; }
    void set_line(std::uint64_t line) { m_line = line; }

    // The source given to the sites of the forms read (none by default).
    RefPtr<os::source::Source> const& source() const { return m_source; }
    void set_source(RefPtr<os::source::Source> source);

private:
    // An open list, square-bracket form or quote on the explicit stack.
    struct Frame {
        enum class Kind : std::uint8_t {
            List,    // reading elements
            Tail,    // read the form after a dot; the closing character comes next
            Quote,   // wraps the next form
        };
        Kind kind;
        char close;            // ')' or ']' for lists
        std::uint32_t depth;   // of the elements (lists) or the quoted form
        std::uint64_t line;    // where the whole form began
        std::size_t first;     // index of the first element in m_elements
        Value quote;           // the symbol of a quote frame
    };

    char32_t peek(std::size_t& length) const;
    char32_t next();
    Result<Value> read_string();
    Result<Value> read_character();
    std::string_view word(std::size_t start);
    Value symbol(std::string_view word);
    Value located(Value form, std::uint64_t line);
    // The list of [frame]'s elements ending in [tail], located at its line.
    Value close_list(Frame const& frame, Value tail);

    std::string_view m_text;
    std::size_t m_position { 0 };
    std::uint64_t m_line { 1 };
    // Interned names: open addressing by the names' own hashes, a power of
    // two of slots kept at most half full.
    std::vector<RefPtr<Name>> m_symbols;
    std::size_t m_symbol_count { 0 };
    RefPtr<os::source::Source> m_source;
    RefPtr<os::source::SourceSite> m_site; // the last site made, shared while its line lasts

    // Working storage of read_form, kept to avoid allocating per form.
    std::vector<Frame> m_frames;
    std::vector<Value> m_elements;
};

} // namespace vorl::bootstrap_reader
