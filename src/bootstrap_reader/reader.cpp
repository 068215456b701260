// The bootstrap reader as a loop: each turn either starts a form (an atom
// completes at once; an opening bracket or a quote character pushes a frame)
// or looks at what follows inside the list on top of the stack. A completed
// form is delivered to the frames above it, which may complete in turn (a
// quote, a dotted tail), until it lands in an open list or is the result.
//
// Input that is not UTF-8 is read with each ill-formed sequence as U+FFFD, so
// no byte string can make the reader fail other than with its own messages.
#include "bootstrap_reader/reader.h"

#include "support/messages.h"
#include "support/utf8.h"

namespace vorl::bootstrap_reader {

namespace {

// Searched only for words of more than one character after a backslash, so a one-letter name could
// never match: \t is the letter t, \tab is code 9.
struct NamedCharacter {
    std::string_view name;
    char32_t code;
};

constexpr NamedCharacter NAMED_CHARACTERS[] = {
    { "bel", 7 },
    { "tab", 9 },
    { "lf", 10 },
    { "cr", 13 },
    { "sp", 32 },
};

// The ASCII break characters: white space and ( ) ' \ " ; [ ] ` , #.
constexpr bool ascii_break(char32_t c)
{
    switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case '(': case ')': case '\'': case '\\': case '"': case ';':
    case '[': case ']': case '`': case ',': case '#':
        return true;
    default:
        return false;
    }
}

} // namespace

Reader::Reader(std::string_view text)
    : m_text(text)
{
}

// Tells whether c ends a word. ASCII is settled by the switch above; beyond it, only the broken
// bar and Unicode white space count.
bool Reader::is_break(char32_t c)
{
    if (c < 0x80)
        return ascii_break(c);
    return c == 0xa6 || support::utf8::is_white_space(c); // ¦
}

// The cached site names the old source, and located compares only lines before reusing it, so it
// has to be dropped here.
void Reader::set_source(RefPtr<os::source::Source> source)
{
    m_source = std::move(source);
    m_site = nullptr;
}

// Decodes the character at the position without moving, and sets length to the bytes it takes up.
// The caller must have ruled out the end of the text, and must count the line itself if it steps
// over a newline.
char32_t Reader::peek(std::size_t& length) const
{
    auto const byte = static_cast<unsigned char>(m_text[m_position]);
    if (byte < 0x80) {
        length = 1;
        return byte;
    }
    auto position = m_position;
    auto const c = support::utf8::decode_lossy(m_text, position);
    length = position - m_position;
    return c;
}

// Like peek, needs at least one character left, but moves past it and keeps m_line in step.
char32_t Reader::next()
{
    auto const byte = static_cast<unsigned char>(m_text[m_position]);
    if (byte < 0x80) {
        ++m_position;
        m_line += byte == '\n';
        return byte;
    }
    auto const c = support::utf8::decode_lossy(m_text, m_position);
    if (c == '\n')
        ++m_line;
    return c;
}

void Reader::skip_trivia()
{
    while (!at_end()) {
        std::size_t length;
        auto const c = peek(length);
        if (c == ';') {
            // A comment runs through its newline, which is counted here since next is bypassed. A
            // comment on the last line may lack one and then ends with the text.
            auto const end = m_text.find('\n', m_position);
            if (end == std::string_view::npos) {
                m_position = m_text.size();
            } else {
                m_position = end + 1;
                ++m_line;
            }
        } else if (support::utf8::is_white_space(c)) {
            m_position += length;
            if (c == '\n')
                ++m_line;
        } else {
            return;
        }
    }
}

// Scans on from the current position, not from start, so a caller may already have consumed the
// first character, even a break. Newlines are breaks, so m_line needs no update. The result is a
// view into the text.
std::string_view Reader::word(std::size_t start)
{
    while (!at_end()) {
        auto const byte = static_cast<unsigned char>(m_text[m_position]);
        if (byte < 0x80) {
            if (ascii_break(byte))
                break;
            ++m_position;
            continue;
        }
        std::size_t length;
        if (is_break(peek(length)))
            break;
        m_position += length;
    }
    return m_text.substr(start, m_position - start);
}

// Interns names for this reader in an open-addressing table with linear probing, so equal words
// share one Name. The word nil is the empty list and never enters the table.
Value Reader::symbol(std::string_view word)
{
    if (word == "nil")
        return Value::nil();
    auto const hash = value::hash_text(word);
    // Keeps the table at most half full, so every probe meets an empty slot and ends. With 64
    // slots and 32 names held, the next call doubles it to 128. Sizes stay powers of two, which
    // the masks rely on.
    if (m_symbol_count * 2 >= m_symbols.size()) {
        // Grow before probing, so that the slot found is where a new name goes.
        std::vector<RefPtr<Name>> slots(m_symbols.empty() ? 64 : m_symbols.size() * 2);
        auto const mask = slots.size() - 1;
        for (auto& name : m_symbols) {
            if (!name)
                continue;
            auto i = name->hash() & mask;
            while (slots[i])
                i = (i + 1) & mask;
            slots[i] = std::move(name);
        }
        m_symbols = std::move(slots);
    }
    auto const mask = m_symbols.size() - 1;
    auto i = hash & mask;
    for (; m_symbols[i]; i = (i + 1) & mask) {
        // Comparing hashes first avoids most text comparisons; the text decides, as different
        // words can share a hash.
        if (m_symbols[i]->hash() == hash && m_symbols[i]->same_text(word))
            return Value::symbol(Ref<Name>(*m_symbols[i]));
    }
    // Checked only after a miss, so known names skip the validation. Ill-formed words always miss,
    // since only valid names are stored.
    if (support::utf8::validate(word)) {
        // Names are always UTF-8: ill-formed input bytes become U+FFFD.
        std::string repaired;
        for (std::size_t at = 0; at < word.size();)
            support::utf8::append(repaired, support::utf8::decode_lossy(word, at));
        // The repaired text is valid, so this recurses once at most. The call may grow the table,
        // after which i would be stale.
        return symbol(repaired);
    }
    m_symbols[i] = RefPtr<Name>(Name::make(word));
    ++m_symbol_count;
    return Value::symbol(Ref<Name>(*m_symbols[i]));
}

// Gives a form the site of its line. Atoms and nil pass through unchanged, and a pair that already
// has a site keeps it.
Value Reader::located(Value form, std::uint64_t line)
{
    if (!form.is_pair() || form.as_pair().has_site())
        return form;
    std::optional<std::uint64_t> const site_line = m_source ? std::optional(line) : std::nullopt;
    // Forms completed one after another on the same line share one site object. Without a source
    // the line is left out, so a single site serves them all.
    if (!m_site || m_site->line() != site_line)
        m_site = RefPtr<os::source::SourceSite>(make_ref<os::source::SourceSite>(site_line, m_source));
    form.as_pair().set_site(Ref<os::source::SourceSite>(*m_site));
    return form;
}

// Starts just after the opening quote and returns a list of characters. A backslash makes the next
// character literal: \" adds a quote, and \n adds the letter n, not a newline.
Result<Value> Reader::read_string()
{
    std::vector<Value> characters;
    for (;;) {
        if (at_end())
            return Error(msg::unterminated_string);
        auto c = next();
        if (c == '"')
            break;
        if (c == '\\') {
            if (at_end())
                return Error(msg::unterminated_string_escape);
            c = next();
        }
        characters.push_back(Value::character(c));
    }
    return Value::list(std::move(characters));
}

// Starts just after the backslash. A break character stands for itself, so \( and a backslash
// before a space each read one character.
Result<Value> Reader::read_character()
{
    if (at_end())
        return Error(msg::expected_character_after_backslash);
    auto const start = m_position;
    auto const c = next();
    if (is_break(c))
        return Value::character(c);
    auto const first_length = m_position - start;
    auto const name = word(start);
    // Both lengths are in bytes, so a lone character of several bytes also counts as one character
    // and not as a name.
    if (name.size() == first_length)
        return Value::character(c);
    for (auto const& named : NAMED_CHARACTERS) {
        if (named.name == name)
            return Value::character(named.code);
    }
    return Error(msg::unknown_named_character);
}

// Keeps open constructs in m_frames instead of recursing, so deep input does not use up the native
// stack. Elements of all open lists share m_elements, and each list frame remembers where its own
// begin. The depth argument is the nesting level to start from.
Result<Value> Reader::read_form(std::uint32_t depth)
{
    // An earlier call that returned an error may have left frames and elements behind.
    m_frames.clear();
    m_elements.clear();

    // Delivers a completed [form] to the frames it completes; true when no
    // frame is left, so that [form] is the result.
    auto deliver = [this](Value& form) -> Result<bool> {
        while (!m_frames.empty()) {
            auto& top = m_frames.back();
            switch (top.kind) {
            // 'x becomes (quote x) on the line of the quote character. The loop then hands that
            // list to the next frame, so ''x nests twice.
            case Frame::Kind::Quote:
                form = located(Value::list({ std::move(top.quote), std::move(form) }), top.line);
                break;
            case Frame::Kind::Tail:
                // Only trivia may stand between the tail and the closing bracket. The end test
                // must precede next, which reads without checking.
                skip_trivia();
                if (at_end() || next() != static_cast<char32_t>(top.close))
                    return Error(msg::expected_close_after_dotted_tail);
                form = close_list(top, std::move(form));
                break;
            case Frame::Kind::List:
                // The list stays open: its frame is not popped, and the main loop looks for its
                // next element.
                m_elements.push_back(std::move(form));
                return false;
            }
            m_frames.pop_back();
        }
        return true;
    };

    bool in_list = false; // whether this turn looks inside the list on top
    for (;;) {
        Value form;
        if (in_list) {
            auto& top = m_frames.back();
            skip_trivia();
            if (at_end())
                return Error(msg::unterminated_list);
            std::size_t length;
            auto const c = peek(length);
            // Only the list's own bracket closes it. Another one is taken as the start of a form
            // and fails there, as in (a] or [a).
            if (c == static_cast<char32_t>(top.close)) {
                m_position += length;
                form = close_list(top, Value::nil());
                m_frames.pop_back();
            } else {
                if (c == '.') {
                    // A dot before a break or the end introduces a dotted tail.
                    auto after = m_position + 1;
                    // So (a . b) and (a .(b)) have dotted tails, while (a .b) holds the symbol .b.
                    if (after == m_text.size() || is_break(support::utf8::decode_lossy(m_text, after))) {
                        m_position += 1;
                        // No elements since this list opened means nothing stands before the dot,
                        // as in ( . a).
                        if (m_elements.size() == top.first)
                            return Error(msg::expected_element_before_dot);
                        top.kind = Frame::Kind::Tail;
                    }
                }
                // Goes back to the level of this list's elements, since reading the previous
                // element may have raised depth. After a dot, the form read next is the tail.
                depth = top.depth;
                in_list = false;
                continue;
            }
        } else {
            // Quotes count as levels too, so a long run of quote characters also meets this limit.
            if (depth >= MAX_DEPTH)
                return Error(msg::nesting_exceeds_reader_limit);
            skip_trivia();
            if (at_end())
                return Error(msg::expected_bel_expression);
            // Taken before the form is consumed, as a string may span lines and belongs to the
            // line it starts on.
            auto const line = m_line;
            auto const start = m_position;
            auto const c = next();
            switch (c) {
            case '"':
                form = located(TRY(read_string()), line);
                break;
            case '\'':
            case '`':
            case ',':
                m_frames.push_back({ Frame::Kind::Quote, 0, depth + 1, line, 0,
                    symbol(c == '\'' ? "quote" : c == '`' ? "quasiquote" : "unquote") });
                ++depth;
                continue;
            case '(':
            case '[':
                // The current size of m_elements marks where this list's elements begin. The
                // variable depth stays as it is, because the list turn reloads it from the frame.
                m_frames.push_back({ Frame::Kind::List, c == '(' ? ')' : ']', depth + 1, line, m_elements.size(), {} });
                in_list = true;
                continue;
            case ')':
                return Error(msg::unexpected_closing_parenthesis);
            case '\\':
                form = TRY(read_character());
                break;
            default:
                if (is_break(c))
                    return Error(msg::syntax_outside_reader_subset);
                auto const text = word(start);
                // A dot that introduces a tail is consumed in the list turn, so this one stands
                // elsewhere: at top level, after a quote or where a tail should be.
                if (text == ".")
                    return Error(msg::unexpected_dot);
                form = symbol(text);
            }
        }
        // When frames remain, deliver has stopped at an open list, so the next turn looks inside
        // it.
        if (TRY(deliver(form)))
            return form;
        in_list = true;
    }
}

// Builds the list from the elements at frame.first onward, ending in tail. Square brackets wrap it
// in a function of one parameter: [f _] becomes (fn (_) (f _)), and the outer list gets the line
// of the opening bracket.
Value Reader::close_list(Frame const& frame, Value tail)
{
    auto body = Value::list_from(m_elements, frame.first, std::move(tail));
    if (frame.close == ']')
        body = Value::list({ symbol("fn"), Value::list({ symbol("_") }), std::move(body) });
    return located(std::move(body), frame.line);
}

// Allows trivia on both sides of the form, but a second form is an error, so "a b" fails.
Result<Value> Reader::read_one()
{
    auto form = TRY(read_form(0));
    skip_trivia();
    if (!at_end())
        return Error(msg::expected_exactly_one_bel_expression);
    return form;
}

} // namespace vorl::bootstrap_reader
