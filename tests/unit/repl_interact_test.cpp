#include "repl_fixture.h"

#include "value/bel_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace vorl;
using testing_support::define;
using testing_support::repl_start;
using testing_support::Script;
using testing_support::Sink;

namespace {

// Carriage return, then the terminal sequence that clears from the cursor to the end of the
// screen: a redraw replaces the line in place.
constexpr char const* PROMPT = "\r\x1b[Jvorl example> ";

// The events the loop handed to Bel, as "kind" or "kind:bytes", one per
// event: a stand-in vorl/repl-event records them and leaves on exit.
std::string events_of(Script& script)
{
    auto prepared = repl_start();
    // The view is empty, so nothing depends on drawing. Events are joined onto the front of
    // test-events, newest first, and exit is answered without being recorded.
    define(*prepared.evaluator,
        "(set test-events nil)"
        "(def vorl/repl-view (state) (list nil nil))"
        "(def vorl/repl-event (state kind data)"
        "  (if (id kind 'exit) (list state 'exit nil nil)"
        "      (do (set test-events (join (list kind data) test-events))"
        "          (list state 'ignore nil nil))))");
    Sink sink;
    auto run = repl::interact(*prepared.evaluator, prepared.state, script, sink);
    EXPECT_TRUE(run.ok()) << run.error().message;
    auto events = MUST(value::proper_list(*prepared.evaluator->globals().find("test-events")));
    std::string text;
    // Walked backwards to get the events in the order they happened.
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        if (!text.empty())
            text += ' ';
        text += event->car().symbol_text();
        Value data = event->cdr().car();
        // A lone character is wrapped in a list so that the loop below handles both forms of data;
        // nil data prints the kind alone.
        if (data.is_character())
            data = Value::list({ data });
        if (!data.is_nil()) {
            text += ':';
            for (auto const& byte : MUST(value::proper_list(data)))
                text += static_cast<char>(byte.as_character());
        }
    }
    return text;
}

std::string temporary_folder()
{
    // mkdtemp writes the final name over the X's, so this must be a writable array. The returned
    // string is a copy, as folder points into this local.
    char name[] = "/tmp/vorl-repl-XXXXXX";
    char const* folder = ::mkdtemp(name);
    EXPECT_NE(folder, nullptr);
    return folder ? folder : "/tmp";
}

std::string file_text(std::string const& path)
{
    // Binary mode keeps the bytes exact. A file that cannot be opened reads as empty text, which
    // the comparisons then show.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST(ReplInteract, KeysReachBelAsEvents)
{
    struct Case {
        std::string bytes;
        char const* events;
    };
    // With 32 parameter digits the escape sequence is given up before its final byte, so the z
    // arrives as ordinary text.
    std::string const long_body(32, '1');
    // Carriage return is Enter and line feed is a newline; unhandled control keys and cursor keys
    // give no event. Both Shift+Enter encodings also mean newline. In a paste, CR LF and a lone CR
    // become LF, the invalid byte FF becomes U+FFFD, and an escape sequence stays as text. Typed
    // UTF-8 arrives one byte per event.
    Case const cases[] = {
        { "a\tb", "text:a text:\t text:b" },
        { "\x01\x0c\x1a", "" },
        { "\r\n\x7f\x08", "enter newline backspace backspace" },
        { "\x1bx", "escape text:x" },
        { "\x1b\x1b", "escape escape" },
        { "\x1b[A\x1b[1;5C", "" },
        { "\x1b[" + long_body + "z", "text:z" },
        { "\x1b[13;2u\x1b[27;2;13~", "newline newline" },
        { "\x1b[200~a\r\nb\rc\xff\x1b[201~", "paste:a\nb\nc\xef\xbf\xbd" },
        { "\x1b[200~\x1b[A\x1b[201~", "paste:\x1b[A" },
        { "\xc3\xa9", "text:\xc3 text:\xa9" },
    };
    for (auto const& c : cases) {
        Script script;
        // Ctrl-D ends the script; it does not show in the expected events because exit is not
        // recorded.
        script.bytes(c.bytes).bytes("\x04");
        EXPECT_EQ(events_of(script), c.events) << c.bytes;
    }

    // A time-out after ESC is the Escape key; inside a paste it is waited out.
    Script escape;
    // The closing sequence is Ctrl-D in its encoded form: 100 is the code of d and 5 the Ctrl
    // modifier. The script below uses the other encoding of the same key.
    escape.bytes("\x1b").timeout().bytes("\x1b[200~a").timeout().bytes("b\x1b[201~\x1b[100;5u");
    EXPECT_EQ(events_of(escape), "escape paste:ab");
    Script exits;
    exits.bytes("\x1b[27;5;100~");
    EXPECT_EQ(events_of(exits), "");
}

TEST(ReplInteract, SubmissionsRedrawInPlace)
{
    auto prepared = repl_start();
    Script script;
    // Submits 1, then the unfinished (a, and leaves with Ctrl-C.
    script.bytes("1\r(a\r\x03");
    Sink sink;
    ASSERT_TRUE(repl::interact(*prepared.evaluator, prepared.state, script, sink).ok());
    // Each typed byte redraws the prompt and the whole text, so typing (a shows "(" and then "(a"
    // after a prompt. The first prompt is the empty line drawn before a key is read, and the last
    // newline is written on leaving.
    std::string expected = std::string(PROMPT) + PROMPT + "1"
        // Enter in an example fence: the text is echoed without its prompt.
        + "\r\x1b[J1" + "\n=> 1\n" + PROMPT
        + PROMPT + "(" + PROMPT + "(a"
        // A rejected submission keeps the editing text.
        + "\r\x1b[J(a" + "\nIncomplete Bel form\n" + PROMPT + "(a"
        + "\n";
    EXPECT_EQ(sink.text, expected);
}

TEST(ReplInteract, CommandsRunFromCommandMode)
{
    auto prepared = repl_start();
    Script script;
    // ESC followed by a byte: Escape, then the byte as the next key.
    // Paste and Ctrl-J are ignored in command mode.
    script.bytes("\x1b:clear\r").bytes("\x1b").timeout().bytes("x\n\x1b[200~y\x1b[201~\r").bytes("\x1b q now \r").bytes("\x1b:q\r");
    Sink sink;
    ASSERT_TRUE(repl::interact(*prepared.evaluator, prepared.state, script, sink).ok());
    std::string_view out = sink.text;
    // The command is echoed, the screen is cleared and the cursor sent home, and then the example
    // prompt is back: a command returns to the mode it came from.
    EXPECT_NE(out.find("\r\x1b[Jvorl command> :clear\x1b[2J\x1b[H\r\x1b[Jvorl example> "), std::string_view::npos) << out;
    // The echo holds only x, which shows that the Ctrl-J and the pasted y were dropped. The
    // leading colon is optional.
    EXPECT_NE(out.find("vorl command> x\nerr> unknown command :x\n"), std::string_view::npos) << out;
    // Outer spaces stay in the echo but do not hide the command name.
    EXPECT_NE(out.find("vorl command>  q now \nerr> :q takes no argument\n"), std::string_view::npos) << out;
    EXPECT_TRUE(out.ends_with("vorl command> :q\n")) << out;
}

TEST(ReplInteract, WritesTheTranscript)
{
    auto prepared = repl_start();
    std::string folder = temporary_folder();
    std::string path = folder + "/out.vorl.md";
    Script script;
    // The order matters. A bare :w fails while there is no file to reuse, the first :w with a path
    // creates it, and the second is refused. The :w! into a missing folder fails and must not
    // replace the remembered path, because the later bare :w has to reach the first file.
    script.bytes("\x1b:w\r")
        .bytes("(+ 1 2)\r")
        .bytes("\x1b:w " + path + "\r")
        .bytes("\x1b:w " + path + "\r")
        .bytes("\x1b:w! " + folder + "/missing/x.md\r")
        .bytes("'a\r")
        .bytes("\x1b:w\r")
        .bytes("\x1b:w " + folder + "/\xc3\xa9.md\r")
        .bytes("\x04");
    Sink sink;
    ASSERT_TRUE(repl::interact(*prepared.evaluator, prepared.state, script, sink).ok());
    std::string_view out = sink.text;
    EXPECT_NE(out.find("err> no file written yet: use :w PATH\n"), std::string_view::npos) << out;
    EXPECT_NE(out.find("Wrote " + path + "\n"), std::string_view::npos) << out;
    // A :w with a path does not overwrite, even when this REPL wrote the file itself; the bare :w
    // does.
    EXPECT_NE(out.find("err> " + path + ": File exists (os error 17)\n"), std::string_view::npos) << out;
    EXPECT_NE(out.find("x.md: No such file or directory (os error 2)\n"), std::string_view::npos) << out;
    // The last :w wrote over the same file, with the fence still open closed.
    EXPECT_EQ(file_text(path), prepared.text + "(+ 1 2)\n=> 3\n'a\n=> a\n```\n");
    // Paths are UTF-8.
    EXPECT_EQ(file_text(folder + "/\xc3\xa9.md"), file_text(path));
    // The files go first, since rmdir removes only an empty folder.
    std::remove(path.c_str());
    std::remove((folder + "/\xc3\xa9.md").c_str());
    ::rmdir(folder.c_str());
}

TEST(ReplInteract, BadAnswersEndTheLoop)
{
    struct Case {
        char const* event;
        char const* view;
        char const* message;
    };
    // An event answer is a list of four whose second element is a known action symbol, and a view
    // is a list of two. Shape is checked before content: a write request of two elements is an
    // invalid request, while one of four elements gets as far as its path and fails on the text.
    Case const cases[] = {
        { "'x", "(list nil nil)", "expected a proper list" },
        { "(list state 'draw nil)", "(list nil nil)", "invalid REPL event result" },
        { "(list state \"draw\" nil nil)", "(list nil nil)", "invalid REPL event result" },
        { "(list state 'redraw nil nil)", "(list nil nil)", "invalid REPL terminal action" },
        { "(list state nil nil nil)", "(list nil nil)", "invalid REPL terminal action" },
        { "(list state 'draw (list (list (list 'x))) nil)", "(list nil nil)", "expected REPL text" },
        { "(list state 'write (list \"p\" nil) nil)", "(list nil nil)", "invalid REPL write request" },
        { "(list state 'write (list (list 'p) nil nil nil) nil)", "(list nil nil)", "expected REPL text" },
        { "(list state 'draw nil nil)", "(list nil)", "invalid REPL view" },
        { "(list state 'draw nil nil)", "(list 'p nil)", "expected a proper list" },
        { "(list state 'draw nil nil)", "(list nil (list 'b))", "invalid REPL byte" },
    };
    for (auto const& c : cases) {
        auto prepared = repl_start();
        // The view under test is used for a state that is not nil; a nil state gets a valid empty
        // view.
        define(*prepared.evaluator,
            std::string("(def vorl/repl-event (state kind data) ") + c.event + ")"
                + "(def vorl/repl-view (state) (if state " + c.view + " (list nil nil)))");
        Script script;
        // One byte is enough to cause one event. If the loop accepted the bad answer, it would
        // stop with the script's own end error and the message check would fail.
        script.bytes("a");
        Sink sink;
        auto run = repl::interact(*prepared.evaluator, prepared.state, script, sink);
        ASSERT_TRUE(run.is_error()) << c.event;
        EXPECT_EQ(run.error().message, c.message) << c.event << " " << c.view;
    }
}

TEST(ReplInteract, PreparesEveryBuiltInDocument)
{
    // The start document's REPL comes from the REPL image, with the REPL rows attached.
    if (!std::getenv("VORL_AOT_DISABLE")) {
        // Checked only without VORL_AOT_DISABLE, which makes the REPL interpret its definitions.
        EXPECT_TRUE(std::holds_alternative<evaluator::CompilerActive>(repl_start().evaluator->compiler()));
    }
    EXPECT_EQ(repl::prepare("nope.vorl.md").error().message, "unknown bundled source: nope.vorl.md");
    // Another document is submitted to a REPL made from the library image; it
    // ends outside any fence.
    auto prepared = MUST(repl::prepare("trace.vorl.md"));
    // Outside a fence the prompt says md instead of example, and there is no editing text yet.
    auto shown = MUST(repl::view(*prepared.evaluator, prepared.state));
    EXPECT_EQ(shown.prompt, "vorl md> ");
    EXPECT_EQ(shown.bytes, "");
}
