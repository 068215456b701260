// The host replacement of read, rdc, peek and bitc against the Bel
// definitions, in a library evaluator with the compiled library attached.
// Each program runs twice: as it is, and with the library snapshot's record
// of the functions under test withheld, so that the guarded call declines and
// their Bel definitions run. Answers and the state left behind (cbuf, bbuf,
// the queue, what a later read sees) must print alike.
//
// The read test withholds read only, so Bel's read takes its characters from
// the host rdc and peek; the character test checks those against their own
// definitions.
#include "library_fixture.h"

#include "evaluator/library.h"
#include "value/bel_data.h"
#include "document/reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vorl;
using testing_support::library;

namespace {

// Sanitizer builds run these programs some twenty times slower; they read a
// few inputs of every kind and leave the random ones to the Release run.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
constexpr bool SANITIZED = __has_feature(address_sanitizer);
#else
constexpr bool SANITIZED = false;
#endif

using testing_support::evaluate_printed;

// [text] evaluated with the Bel definitions of [names] in place of their host
// replacements.
std::string by_definitions(std::string const& text, std::vector<std::string_view> const& names)
{
    auto& evaluator = library();
    auto saved = evaluator.library().closures;
    std::erase_if(evaluator.library().closures,
        [&](auto const& entry) { return std::ranges::find(names, entry.second.name) != names.end(); });
    auto answer = evaluate_printed(text);
    evaluator.library().closures = std::move(saved);
    return answer;
}

// [text] as a Bel string literal.
std::string bel_string(std::string const& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

class StreamReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vorl-stream-reader-XXXXXX";
        m_directory = ::mkdtemp(pattern);
        m_path = m_directory + "/input";
    }

    void TearDown() override
    {
        ::unlink(m_path.c_str());
        ::rmdir(m_directory.c_str());
    }

    void write(std::string const& bytes) { std::ofstream(m_path, std::ios::binary) << bytes; }

    // Runs [program], in which FILE stands for the input file, both ways.
    void compare(std::string const& bytes, std::string const& template_text, std::vector<std::string_view> const& names)
    {
        std::string program;
        size_t from = 0;
        for (size_t at; (at = template_text.find("FILE", from)) != std::string::npos; from = at + 4)
            program += template_text.substr(from, at - from) + bel_string(m_path);
        program += template_text.substr(from);
        write(bytes);
        auto const host = evaluate_printed(program);
        write(bytes);
        auto const definition = by_definitions(program, names);
        EXPECT_EQ(host, definition) << "input " << bel_string(bytes) << "\n" << program;
    }

    std::string m_directory;
    std::string m_path;
};

// Texts of forms: mostly the words, lists, brackets, quotes, white space and
// comments that the host reads itself, now and then something it leaves to
// Bel, sometimes cut short.
class Forms {
public:
    explicit Forms(unsigned seed)
        : m_random(seed)
    {
    }

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

    std::string space()
    {
        static char const* const spaces[] = { " ", " ", "\n", "\t", "\r", "  ", "; note\n", "\n ; x\n" };
        return spaces[below(std::size(spaces))];
    }

    // Mostly letters; now and then a character that makes the word a number,
    // an intrasymbol, a composition or a typed parameter, or only looks like one.
    std::string word()
    {
        static char const letters[] = "abcxyzAZ_";
        static char const* const others[] = { "-", "*", "+", "/", "i", "1", "0", ".", "~", "!", "|", ":", "\u00E9", "<" };
        std::string out;
        for (size_t n = 1 + below(3); n > 0; --n)
            out += below(4) == 0 ? std::string(others[below(std::size(others))]) : std::string(1, letters[below(sizeof letters - 1)]);
        return out;
    }

    std::string form(int depth)
    {
        static char const* const others[] = { "12", "1/2", "+i", "-i", "a.b", "\"s t\"", "\\a", "#1=(a)", ".", "nil",
            "a\u00A0b", ",a", "~a" };
        switch (depth > 1 ? below(3) : below(8)) {
        case 0:
        case 1:
            return word();
        case 2:
            return below(4) == 0 ? others[below(std::size(others))] : word();
        case 3:
        case 4:
            return list(depth, "(", ")");
        case 5:
            return list(depth, "[", "]");
        case 6:
            return "'" + (below(3) == 0 ? space() : "") + form(depth + 1);
        default:
            return "(" + form(depth + 1) + " . " + form(depth + 1) + ")";
        }
    }

    std::string list(int depth, char const* open, char const* close)
    {
        std::string out = open;
        for (size_t n = below(3); n > 0; --n)
            out += (out.size() > 1 ? space() : "") + form(depth + 1);
        return out + (below(6) == 0 ? space() : "") + close;
    }

    std::string text()
    {
        std::string out = (below(3) == 0 ? space() : "") + form(0) + space() + form(0);
        if (below(5) == 0)
            out.resize(below(out.size() + 1)); // cut short
        if (below(12) == 0)
            out += ")";
        return out;
    }

private:
    std::mt19937 m_random;
};

} // namespace

TEST_F(StreamReaderTest, FormsReadAsTheDefinitionReads)
{
    std::string const reading = "(eif e (read s) (list 'err e) e)";
    std::string const stream = "(let s (open FILE 'in) (let r (list " + reading + " " + reading
        + " (rdc s) (cdr (get s cbuf))) (close s) (set bbuf nil) r))";
    Forms forms(7);
    std::vector<std::string> texts = { "'(a [b 'c] d)e", "(a . b) c" };
    if (!SANITIZED) {
        texts.insert(texts.end(), { "(a b) c", "", "(a b", "'", ")", "(a ]", "[a b] [c 1]", "ab;c\nd", "(a\u00A0b)",
                                      "(x-1 +i 1+ i - ~a)", "(a (b 12 c) d) e" });
        for (int n = 0; n < 3; ++n)
            texts.push_back(forms.text());
    }
    for (auto const& text : SANITIZED ? std::vector<std::string>(1, texts[0]) : texts) {
        std::string const queue = "(let s (list " + bel_string(text) + ") (list " + reading + " " + reading + " s))";
        compare(text, queue, { "read" });
    }
    for (int n = 0; n < (SANITIZED ? 0 : 6); ++n)
        texts.push_back(forms.text());
    for (auto const& text : texts)
        compare(text, stream, { "read" });
    if (SANITIZED)
        return;
    compare("(x y)\n z\n", "(from FILE (list (read) (read) (read) (peek)))", { "read" });
    compare("a", "(from FILE (list (read) (read nil 'done) (read nil 10 'end)))", { "read" });
    compare("ff", "(from FILE (list (read nil 16)))", { "read" });
}

// Characters as bitc assembles them: one and two bytes of chars, bytes that
// no entry of chars spells (which bitc reads on to the end), a character cut
// short at the end, bits already taken with rdb, and a lookahead left in cbuf.
TEST_F(StreamReaderTest, CharactersReadAsTheDefinitionsRead)
{
    std::string const calls = "(rdc s) (peek s) (bitc s) (peek s) (rdb s) (rdc s) (rdc s) (bitc s) (peek s) (rdc s)";
    std::string const stream
        = "(let s (open FILE 'in) (let r (list " + calls + " (cdr (get s cbuf)) (get s bbuf)) (close s) (set bbuf nil) r))";
    std::vector<std::string_view> const names = { "rdc", "peek", "bitc" };
    std::mt19937 random(11);
    static char const* const pieces[]
        = { "a", "b", " ", "\n", "\t", "\xC3\xA9", "\xC2\xA0", "\xE2\x80\x94", "\x01", "(", "z", "\x7F" };
    std::vector<std::string> inputs = { "ab\xC3", "\xC3\xA9x" };
    if (!SANITIZED) {
        inputs.insert(inputs.end(), { "", "ab", "a\x01" "bc", "\xE2\x80\x94" "ab" });
        for (int n = 0; n < 8; ++n) {
            std::string bytes;
            for (size_t k = random() % 7; k > 0; --k)
                bytes += pieces[random() % std::size(pieces)];
            if (random() % 6 == 0)
                bytes += "\xC3"; // the first byte of a character that never ends
            inputs.push_back(bytes);
        }
    }
    for (auto const& bytes : inputs)
        compare(bytes, stream, names);
    if (SANITIZED)
        return;
    compare("abc", "(from FILE (list (rdc) (peek) (bitc) (rdc)))", names);
    compare("", "(let s (list \"ab\") (list (rdc s) (peek s) (rdc s) (rdc s) (peek s) s))", names);
    // A stream opened without open has no entry in cbuf: rdc reads it, peek fails.
    compare("ab", "(let s (ops FILE 'in) (list (rdc s) (eif e (peek s) (list 'err e) e) (rdc s)))", names);
}

// The host reader looks bits up in chars only at whole bytes, which is the
// answer of bitc's look-up after every bit as long as every entry spells its
// character in one or two bytes of bits.
TEST_F(StreamReaderTest, CharsSpellWholeBytes)
{
    Value const chars = MUST(library().evaluate_bel(value::symbol("chars")));
    size_t entries = 0;
    for (Value const* rest = &chars; rest->is_pair(); rest = &rest->cdr(), ++entries) {
        Value const& entry = rest->car();
        ASSERT_TRUE(entry.is_pair() && entry.car().is_character());
        size_t bits = 0;
        for (Value const* bit = &entry.cdr(); bit->is_pair(); bit = &bit->cdr(), ++bits)
            EXPECT_TRUE(bit->car().is_character() && (bit->car().as_character() == U'0' || bit->car().as_character() == U'1'));
        EXPECT_TRUE(bits == 8 || bits == 16) << "the entry of U+" << std::hex << uint32_t(entry.car().as_character());
    }
    EXPECT_GT(entries, 100u);
}
