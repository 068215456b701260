// The reader, printer and router documents are Bel code that the bootstrap
// reader reads while the library is built. These tests read their code blocks
// with it, check that they keep to its subset, and check that the string
// literals the compiled reader uses stand where its literal sites point.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bootstrap_reader/reader.h"
#include "support/embedded.h"
#include "support/utf8.h"

using namespace vorl;

namespace {

// A copy embedded in the binary wins over the file in the source tree. A file that cannot be
// opened gives an empty text, which definitions() then reports as a document without code blocks.
std::string library_text(std::string const& name)
{
    if (auto text = support::embedded::find(support::embedded::library_texts(), name))
        return std::string(*text);
    std::ifstream file(std::string(VORL_TEST_DATA_DIR) + "/../library/" + name);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The bodies of the document's interpretable code blocks (not examples), in order.
std::vector<std::string> code_blocks(std::string const& document)
{
    std::vector<std::string> blocks;
    std::istringstream lines(document);
    std::string line;
    bool inside = false;
    bool wanted = false;
    std::string body;
    while (std::getline(lines, line)) {
        auto const start = line.find_first_not_of(" \t");
        // The npos test has to come first, since compare throws for a start beyond the end of a
        // blank line.
        bool const fence = start != std::string::npos && line.compare(start, 3, "```") == 0;
        if (!inside && fence) {
            inside = true;
            // The choice is made on the opening line alone: "```vorl code" is kept, while "```vorl
            // example" and fences of other languages are walked through without being collected.
            wanted = line.find("vorl", start) != std::string::npos && line.find("code") != std::string::npos
                && line.find("example") == std::string::npos;
            body.clear();
        } else if (inside && fence && line.find_first_not_of("` \t") == std::string::npos) {
            // Only a fence with nothing after its backticks closes a block, so a line such as
            // "```vorl code" inside a block counts as body text.
            inside = false;
            if (wanted)
                blocks.push_back(body);
        } else if (inside) {
            // getline drops the newline; putting it back keeps words on neighbouring lines apart.
            body += line + "\n";
        }
    }
    // A body is stored only when its closing fence is met, so an unclosed last block would
    // otherwise vanish unnoticed.
    EXPECT_FALSE(inside) << "unclosed block";
    return blocks;
}

// An unreadable form fails the test but still answers the forms before it, so the caller can go on
// checking those.
std::vector<Value> read_all(std::string const& text)
{
    std::vector<Value> forms;
    vorl::bootstrap_reader::Reader reader(text);
    for (;;) {
        // Trivia is skipped before the end test, so that blank text after the last form is not
        // taken for the start of another one.
        reader.skip_trivia();
        if (reader.at_end())
            return forms;
        auto form = reader.read_form();
        if (form.is_error()) {
            ADD_FAILURE() << form.error().message << " in\n" << text;
            return forms;
        }
        forms.push_back(form.release_value());
    }
}

// A string is a list of characters. The marker text makes a path that lands on some other list
// fail with a readable difference, and a value that is no pair gives the empty string.
std::string string_text(Value const& value)
{
    std::string text;
    for (auto const* cell = &value; cell->is_pair(); cell = &cell->cdr()) {
        if (!cell->car().is_character())
            return "<not a string>";
        support::utf8::append(text, cell->car().as_character());
    }
    return text;
}

// Counts pairs only: a dotted tail adds nothing, and a cyclic list would never end.
size_t length(Value const& list)
{
    size_t count = 0;
    for (auto const* cell = &list; cell->is_pair(); cell = &cell->cdr())
        ++count;
    return count;
}

// The host subset: no number literals (they would read as symbols here but as
// numbers under the library's reader), and def, let and fn with one body form.
void expect_host_subset(Value const& form)
{
    // An explicit work list replaces recursion. Its pointers lead into [form], which must stay
    // alive and unchanged during the walk.
    std::vector<Value const*> work { &form };
    while (!work.empty()) {
        auto const* value = work.back();
        work.pop_back();
        if (value->is_pair()) {
            auto const& head = value->car();
            if (head.is_symbol("def") || head.is_symbol("let")) {
                // Four elements are the head, two operands and a single body form, as in (def name
                // parameters body).
                EXPECT_EQ(length(*value), 4u) << head.symbol_text() << " form of the wrong shape";
            }
            if (head.is_symbol("fn")) {
                // An fn has no name, so one body form makes three elements: (fn parameters body).
                EXPECT_EQ(length(*value), 3u) << "fn form of the wrong shape";
            }
            auto const* cell = value;
            // Elements are pushed, not the remaining cells, so a def in the middle of a list is
            // not mistaken for the head of a form.
            for (; cell->is_pair(); cell = &cell->cdr())
                work.push_back(&cell->car());
            // What ends the list is checked too, which catches a digit word in a dotted tail such
            // as (a . 1).
            work.push_back(cell);
        } else if (value->is_symbol()) {
            auto const text = value->symbol_text();
            EXPECT_FALSE(!text.empty() && text[0] >= '0' && text[0] <= '9') << "digit word " << text;
        }
    }
}

// Reads every code block of a document and answers its host definitions by name.
std::map<std::string, Value> definitions(std::string const& name)
{
    std::map<std::string, Value> found;
    auto const blocks = code_blocks(library_text(name));
    EXPECT_FALSE(blocks.empty()) << name;
    for (auto const& block : blocks) {
        for (auto const& form : read_all(block)) {
            // Forms other than definitions are checked as well, though only definitions are kept.
            // If a name is defined twice, emplace keeps the first.
            expect_host_subset(form);
            if (form.is_pair() && form.car().is_symbol("def"))
                found.emplace(std::string(form.cdr().car().symbol_text()), form);
        }
    }
    return found;
}

// Follows a path from the left, 'a' taking the car and any other letter the cdr: "dda" on (x y z)
// goes to (y z), then (z), then z. The answer refers into [value], or to the static empty value
// when the path runs off the structure.
Value const& literal_at(Value const& value, std::string_view path)
{
    static Value const none;
    auto const* at = &value;
    for (char step : path) {
        if (!at->is_pair())
            return none;
        at = step == 'a' ? &at->car() : &at->cdr();
    }
    return *at;
}

} // namespace

TEST(LibraryTexts, ReaderLiteralSitesLandOnTheirMessages)
{
    auto const defs = definitions("repl-reader.vorl.md");
    struct Site {
        char const* name;
        char const* path;
        char const* text;
    };
    Site const sites[] = {
        { "vorl/reader-accept", "dddadddadddddddadddaddadddadddadda", "expected closing parenthesis after dotted tail" },
        { "vorl/reader-dispatch", "ddadda", "expression nesting exceeds the bootstrap reader limit" },
        { "vorl/reader-dispatch", "dddadddadddaddaddadda", "expected a Bel expression" },
        { "vorl/reader-dispatch", "dddadddadddaddddddddadda", "unexpected closing parenthesis" },
        { "vorl/reader-dispatch", "dddadddadddaddddddddddddddddddddddddadda", "syntax is outside the bootstrap reader subset" },
        { "vorl/reader-dispatch", "dddadddadddaddddddddddddddddddddddddddadda", "unexpected dot" },
        { "vorl/reader-in-list", "dddadddaddadda", "unterminated list" },
        { "vorl/reader-in-list", "dddadddaddddddadddadda", "expected an element before dot" },
    };
    for (auto const& site : sites) {
        auto const def = defs.find(site.name);
        ASSERT_NE(def, defs.end()) << site.name;
        // The fourth element of (def name parameters body). Site paths start at this body, so
        // "ddadda" means the third element of the body's third element, and inserting or moving
        // code ahead of a literal changes its path.
        auto const& body = def->second.cdr().cdr().cdr().car();
        EXPECT_EQ(string_text(literal_at(body, site.path)), site.text) << site.name << " " << site.path;
    }
}

TEST(LibraryTexts, ReaderDefinesItsCompiledRows)
{
    auto const defs = definitions("repl-reader.vorl.md");
    for (auto const* name :
        { "vorl/repl-space", "vorl/repl-break-character", "vorl/repl-break", "vorl/repl-skip-space",
            "vorl/reader-skip-comment", "vorl/reader-skip", "vorl/repl-word-span", "vorl/reader-word",
            "vorl/repl-consumed-text", "vorl/repl-reverse-onto", "repl-reverse", "repl-fold", "vorl/reader-ok",
            "vorl/reader-error", "vorl/reader-done", "vorl/reader-more", "vorl/reader-open", "vorl/reader-form",
            "vorl/reader-iterate", "vorl/reader-step", "vorl/reader-dispatch", "vorl/reader-in-list",
            "vorl/reader-accept", "vorl/read-ordinary-atom", "vorl/read-alphabetic-word",
            "vorl/alphabetic-character" })
        EXPECT_TRUE(defs.contains(name)) << name;
}

// Most of the checking happens inside definitions(), which fails the test for unreadable or
// out-of-subset forms; the names looked up here show that the expected definitions were collected.
TEST(LibraryTexts, PrinterAndRouterRead)
{
    auto const printer = definitions("boot/printer.vorl.md");
    EXPECT_TRUE(printer.contains("vorl/print-text"));
    auto const router = definitions("cli.vorl.md");
    EXPECT_TRUE(router.contains("vorl/cli-action"));
}
