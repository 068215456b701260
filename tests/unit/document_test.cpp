// The literate document runner: which blocks run and how, the lines the
// scanner is offered, the located errors, plain Bel files; and the fence
// grammar that decides what a fence line opens or closes.
#include "library_fixture.h"
#include "compiled/activation.h"

#include "bootstrap_reader/reader.h"
#include "value/bel_data.h"

#include <gtest/gtest.h>

using namespace vorl;
using testing_support::library;

namespace {

// A library evaluator of the test's own: runtime and bootstrap blocks bind
// host globals, which the shared one must not see.
std::unique_ptr<evaluator::Evaluator> fresh_library()
{
    // Each call restores the built-in image into an evaluator of its own, so a definition made in
    // one test cannot reach another. MUST ends the test run here, as nothing below can work
    // without the library.
    return MUST(compiled::restore_library(MUST(os::source::Document::stdin_document()), MUST(evaluator::built_in_image(support::embedded::LIBRARY_IMAGE))));
}

// What a run prints, one value a line, then "error: " and the error if it
// fails, or "last: " and the last value if it has one.
std::string run(evaluator::Evaluator& evaluator, std::string_view path, std::string_view text)
{
    // Kept outside the callback so that the values of forms that ran before a failure still show
    // in front of the error.
    std::string printed;
    // The callback gets the values one at a time as the run goes on. A value that cannot be
    // formatted makes TRY return the error to run_source, instead of ending the test.
    auto result = document::run_source(evaluator, path, text, [&](evaluator::Evaluator& evaluator, Value value) -> Result<void> {
        printed += TRY(evaluator.format_value(std::move(value))) + "\n";
        return {};
    });
    if (result.is_error())
        return printed + "error: " + result.error().message;
    // A successful run may have no last value, as when the document is empty or holds nothing but
    // prose. The result is then just what was printed, without a "last: " line.
    if (result.value())
        return printed + "last: " + MUST(evaluator.format_value(*result.value()));
    return printed;
}

// Reads one form from the text and evaluates it as Bel code, not as a host form. An evaluation
// error comes back as text to compare, but text the reader rejects ends the test through MUST.
std::string evaluate(evaluator::Evaluator& evaluator, std::string_view text)
{
    auto value = evaluator.evaluate_bel(MUST(vorl::bootstrap_reader::Reader(text).read_one()));
    if (value.is_error())
        return "error: " + value.error().message;
    return MUST(evaluator.format_value(value.release_value()));
}

} // namespace

// Runs one document that mixes every kind of block, then asks both the host and Bel which of its
// definitions they can see.
TEST(DocumentRun, BlocksRunByTheirKindInDocumentOrder)
{
    auto evaluator = fresh_library();
    // The example and python blocks take the car of a symbol, which fails when it is run. A clean
    // result therefore shows that both were skipped, and that the backticks in the middle of the
    // first line opened no block.
    std::string_view const text = "Prose, and text ```vorl code before backticks opens nothing.\n"
                                  "\n"
                                  "```vorl code\n"
                                  "(def twice (x) (list x x))\n"
                                  "(twice 'a)\n"
                                  "```\n"
                                  "```vorl example\n"
                                  "(car 'never) => run\n"
                                  "```\n"
                                  "```python\n"
                                  "(car 'not-vorl)\n"
                                  "```\n"
                                  "```vorl code runtime\n"
                                  "(def host-only () 'host)\n"
                                  "'runtime-value\n"
                                  "```\n"
                                  "   ```vorl code bootstrap\n"
                                  "(def both-worlds () 'both)\n"
                                  "(both-worlds)\n"
                                  "   ```\n"
                                  "```vorl code\n"
                                  "(both-worlds)\n"
                                  "(twice 'b)\n"
                                  "```\n";
    // Definitions print nothing, and neither does the value of the runtime block. The bootstrap
    // block prints "both" once although it binds in two worlds. The final code block then prints
    // "both" and (b b), so definitions carry over from block to block.
    EXPECT_EQ(run(*evaluator, "doc.vorl.md", text), "(a a)\nboth\nboth\n(b b)\nlast: (b b)");
    // A runtime block binds on the host only; a bootstrap block in both worlds.
    EXPECT_TRUE(evaluator->globals().find("host-only"));
    // The host knows the name by now, so the unbound error here comes from the Bel side alone.
    EXPECT_EQ(evaluate(*evaluator, "(host-only)"), "error: Bel evaluator: (unboundb host-only)");
    EXPECT_TRUE(evaluator->globals().find("both-worlds"));
    EXPECT_EQ(evaluate(*evaluator, "(both-worlds)"), "both");
}

// Covers the text handling around fences: carriage returns, blanks before a fence, a missing final
// newline, and fences that open no runnable block.
TEST(DocumentRun, LineEndsIndentationAndSkippedFences)
{
    struct Case {
        char const* text;
        char const* expected;
    };
    // The lengths show what text a block receives. "a\r\nb" counts 3, as the carriage return
    // before the newline is dropped. In the block opened by four backticks, a line of three is
    // content, so the string holds a newline, three backticks and a newline, which makes 5. The
    // unclosed text fence passes without an error, unlike an unclosed vorl block.
    Case const cases[] = {
        { "", "" },
        { "```vorl code\r\n(len \"a\r\nb\")\r\n```\r\n", "3\nlast: 3" },
        { "```vorl code\n'unterminated-last-line\n```", "unterminated-last-line\nlast: unterminated-last-line" },
        { "\t ```vorl code\n'indented\n  ````\n", "indented\nlast: indented" },
        { "```vorl\n(car 'no-kind)\n```\n", "" },
        { "```vorl code pending\n(car 'pending)\n```\n", "" },
        { "````vorl code\n(len \"\n```\n\")\n````\n", "5\nlast: 5" },
        { "```text\nnever closed, and no error\n", "" },
    };
    // The shared evaluator will do, because no block in these cases defines a name.
    auto& evaluator = library();
    for (auto const& c : cases)
        EXPECT_EQ(run(evaluator, "doc.vorl.md", c.text), c.expected) << c.text;
}

// Replaces the scanner with a recorder to see exactly which arguments the runner passes for each
// line and at the end of the text.
TEST(DocumentRun, TheScannerSeesEveryLineThenOneFinalCall)
{
    // vorl/document-line is looked up on every call, so a scanner bound now
    // scans the whole document; this one records its arguments.
    auto evaluator = fresh_library();
    MUST(evaluator->runtime_form(MUST(vorl::bootstrap_reader::Reader("(def vorl/document-line (state text words number)"
                                             "  (do (set scanned (join (list text words number) scanned)) (list nil nil)))")
                                          .read_one())));
    // Returns the calls recorded for one text. The run has to print nothing, since the recorder
    // reports no blocks.
    auto scanned = [&](std::string_view text) {
        // The evaluator is used for both scans, so the list must be emptied first or the second
        // result would also hold the calls of the first.
        MUST(evaluator->runtime_form(MUST(vorl::bootstrap_reader::Reader("(set scanned nil)").read_one())));
        EXPECT_EQ(run(*evaluator, "doc.vorl.md", text), "");
        return MUST(evaluator->format_value(*evaluator->globals().find("scanned")));
    };
    // An empty text has no lines, yet the final call with three nils is still made. That call lets
    // a scanner report a block left open.
    EXPECT_EQ(scanned(""), "((nil nil nil))");
    EXPECT_EQ(scanned("a\r\n \t```vorl  code\nb ```\n```"),
        "((nil nil nil) (\"```\n\" (\"```\") \"4\") (\"b ```\n\" nil \"3\") "
        "(\" \t```vorl  code\n\" (\"```vorl\" \"code\") \"2\") (\"a\n\" nil \"1\"))");
}

// Binds scanners that give fixed answers, to pin how the runner checks the shape of an answer
// before it runs a block.
TEST(DocumentRun, ScannerAnswersAreChecked)
{
    struct Case {
        char const* answer;
        char const* expected;
    };
    // An answer is a list of the next state and an event. The event is nil, or a descriptor, a
    // line number and the pieces of the block's text, which are joined: "'a" and a newline make
    // one form. The number must fit in 64 bits, so 18446744073709551615 passes, even with a plus
    // sign, and the next number up fails. A nil descriptor reports an unclosed block.
    Case const cases[] = {
        { "'x", "error: doc.vorl.md:expected a proper list" },
        { "(list nil)", "error: doc.vorl.md:invalid document scan result" },
        { "(list nil nil nil)", "error: doc.vorl.md:invalid document scan result" },
        { "(list nil 'x)", "error: doc.vorl.md:invalid document scan event" },
        { "(list nil '(code))", "error: doc.vorl.md:invalid document scan block" },
        { "(list nil (list '(code nil nil) \"x1\"))", "error: doc.vorl.md:invalid document line number" },
        { "(list nil (list '(code nil nil) \"\"))", "error: doc.vorl.md:invalid document line number" },
        { "(list nil (list '(code nil nil) \"18446744073709551616\"))", "error: doc.vorl.md:invalid document line number" },
        { "(list nil (list '(code nil nil) \"+18446744073709551615\" \"'a\" \"\n\"))", "a\na\nlast: a" },
        { "(list nil (list '(code nil) \"7\"))", "error: doc.vorl.md:invalid fence descriptor" },
        { "(list nil (list nil \"7\"))", "error: doc.vorl.md:7: unclosed Vorl block" },
        { "(list nil (list '(code nil nil) \"7\" 'x))", "error: doc.vorl.md:expected a proper list" },
        { "(list nil (list '(runtime (t . \"r\")) \"7\" \"(car 'x)\"))", "error: doc.vorl.md:7 [#r]: expected a pair" },
    };
    // The scanner answers the same on the line and on the final call.
    for (auto const& c : cases) {
        // Every case rebinds vorl/document-line, so each needs an evaluator in which the library's
        // own scanner is still in place.
        auto evaluator = fresh_library();
        std::string scanner = std::string("(def vorl/document-line (state text words number) ") + c.answer + ")";
        MUST(evaluator->runtime_form(MUST(vorl::bootstrap_reader::Reader(scanner).read_one())));
        // The text has one line, so the scanner is called twice, and the valid code answer prints
        // "a" twice. Malformed answers are reported with the path alone, while an unclosed or
        // failing block also names its line, here 7.
        EXPECT_EQ(run(*evaluator, "doc.vorl.md", "one line\n"), c.expected) << c.answer;
    }
}

// Checks the prefix of an error in documents and in plain Bel files, and that whatever ran before
// the error has been printed.
TEST(DocumentRun, ErrorsNameThePathAndTheOpeningLine)
{
    struct Case {
        char const* path;
        char const* text;
        char const* expected;
    };
    std::string const eleven_lines(11, '\n');
    // Both strings must outlive the table below, which keeps bare pointers into them.
    std::string const named_read_error = eleven_lines + "```vorl code name=setup\n(car\n```\n";
    std::string const read_error = eleven_lines + "```vorl code\n'fine\n)\n```\n";
    Case const cases[] = {
        { "doc.vorl.md", "'prose\n\n```vorl code\n'one\n```\n\n```vorl code\n'two\n", "one\nerror: doc.vorl.md:7: unclosed Vorl block" },
        { "doc.vorl.md", named_read_error.c_str(), "error: doc.vorl.md:12 [#setup]: unterminated list" },
        { "doc.vorl.md", read_error.c_str(), "fine\nerror: doc.vorl.md:12: unexpected closing parenthesis" },
        { "doc.vorl.md", "```vorl code\n'a\n(car 'b)\n'c\n```\n", "a\nerror: doc.vorl.md:1: Bel evaluator: ¦expected a pair¦" },
        { "doc.vorl.md", "```vorl code runtime\n(car 'b)\n```\n", "error: doc.vorl.md:1: expected a pair" },
        { "dir.d/doc.bel", "'a\n(car 'b)\n'c\n", "a\nerror: dir.d/doc.bel: Bel evaluator: ¦expected a pair¦" },
        { "doc.bel", "'a\n(car\n", "a\nerror: doc.bel: unterminated list" },
    };
    for (auto const& c : cases) {
        // Some cases stop halfway through a run, so each starts from a newly restored library.
        auto evaluator = fresh_library();
        EXPECT_EQ(run(*evaluator, c.path, c.text), c.expected) << c.text;
    }
}

// Here the line belongs to the form itself, counted from the top of the file, and not to the fence
// as in the errors above.
TEST(DocumentRun, FormsCarryTheLinesTheyWereReadFrom)
{
    auto& evaluator = library();
    // Runs the text with the evaluator told which file it is in, so that locations can name the
    // path. in_document wants a Value from its callback, so the printed text leaves through the
    // captured string and nil is returned.
    auto located = [&](std::string const& path, std::string const& text) {
        std::string printed;
        MUST(evaluator.in_document(os::source::Source::file(path), [&](evaluator::Evaluator& evaluator) -> Result<Value> {
            printed = run(evaluator, path, text);
            return Value::nil();
        }));
        return printed;
    };
    std::string const forms = "(vorl/source 'location '(a))\n\n(vorl/source 'location\n  '(b))\n";
    EXPECT_EQ(located("/d/doc.vorl.md", std::string(11, '\n') + "```vorl code\n" + forms + "```\n"),
        "(\"/d/doc.vorl.md\" \"13\")\n(\"/d/doc.vorl.md\" \"16\")\nlast: (\"/d/doc.vorl.md\" \"16\")");
    EXPECT_EQ(located("/d/doc.bel", forms), "(\"/d/doc.bel\" \"1\")\n(\"/d/doc.bel\" \"4\")\nlast: (\"/d/doc.bel\" \"4\")");
}

// The path alone decides how a text is read: as bare forms, or as a document in which text outside
// fences is prose.
TEST(DocumentRun, OnlyTheExtensionBelMakesAPlainBelFile)
{
    auto& evaluator = library();
    EXPECT_EQ(run(evaluator, "forms.bel", "'a\n'b\n"), "a\nb\nlast: b");
    // With these paths the two forms are prose and print nothing. The match minds case, looks at
    // the last extension, ignores a dot in a directory name, and takes ".bel" as a bare file name
    // without an extension.
    for (auto path : { "forms.BEL", "forms.bel.md", ".bel", "stdin", "dir.bel/forms" })
        EXPECT_EQ(run(evaluator, path, "'a\n'b\n"), "") << path;
}

// Converts descriptors as a scanner would return them, and writes each resulting kind as a short
// text to compare.
TEST(DocumentRun, BlockKindsFromFenceDescriptors)
{
    struct Case {
        char const* descriptor;
        char const* expected;
    };
    // Code takes a name and a bootstrap flag, runtime and example a name alone, and any other
    // count is refused. A name is nil for none, or a pair whose tail holds the characters. Thus
    // (x) is an empty name, shown as "#", and its head is not checked. (t a) fails because its
    // tail holds a symbol instead of a character.
    Case const cases[] = {
        { "(code nil nil)", "code" },
        { "(code (t . \"setup\") t)", "code #setup bootstrap" },
        { "(code (x) nil)", "code #" },
        { "(runtime (t . \"r\"))", "runtime #r" },
        { "(example nil)", "example" },
        { "nil", "unclosed" },
        { "(code nil)", "invalid fence descriptor" },
        { "(runtime nil nil)", "invalid fence descriptor" },
        { "(Code nil nil)", "invalid fence descriptor" },
        { "(code x nil)", "invalid fence name" },
        { "(code (t a) nil)", "invalid fence name" },
        { "(code (t . a) nil)", "expected a proper list" },
        { "(code . nil-tail)", "expected a proper list" },
    };
    for (auto const& c : cases) {
        auto kind = document::block_kind(MUST(vorl::bootstrap_reader::Reader(c.descriptor).read_one()));
        std::string shown;
        if (kind.is_error()) {
            shown = kind.error().message;
        } else if (!kind.value()) {
            // A nil descriptor converts without an error but yields no kind, which is how an
            // unclosed block is told apart from a malformed one.
            shown = "unclosed";
        } else {
            auto const& k = *kind.value();
            shown = k.type == document::BlockKind::Type::Code ? "code" : k.type == document::BlockKind::Type::Runtime ? "runtime" : "example";
            // Tests whether a name is present, not whether it has characters, so an empty name
            // still adds " #".
            if (k.name)
                shown += " #" + *k.name;
            if (k.bootstrap)
                shown += " bootstrap";
        }
        EXPECT_EQ(shown, c.expected) << c.descriptor;
    }
}

// The fence grammar: a line's words (split at blanks), and the ticks of the
// open fence or none, against the answer of vorl/fence-line.
TEST(FenceGrammar, OpeningAndClosingLines)
{
    struct Case {
        char const* line;
        int open_ticks;
        char const* expected;
    };
    // A nil answer means the line neither opens nor closes a fence, and t that it closes the open
    // one. Otherwise the answer starts with the opening's backticks, kept so that a later line can
    // be measured against them. A descriptor follows if the block is to run or is an example.
    // Backticks alone mean a fence whose content is skipped.
    Case const cases[] = {
        // the language word, glued or apart, in any case
        { "```vorl code", 0, "(\"```\" code nil nil)" },
        { "``` vorl code", 0, "(\"```\" code nil nil)" },
        { "```VoRL code", 0, "(\"```\" code nil nil)" },
        { "```vorl example", 0, "(\"```\" example nil)" },
        { "``` vorl example", 0, "(\"```\" example nil)" },
        { "```vorlx code", 0, "(\"```\")" },
        { "```vor code", 0, "(\"```\")" },
        { "```text code", 0, "(\"```\")" },
        { "```x", 0, "(\"```\")" },
        { "``vorl code", 0, "nil" },
        { "`` vorl code", 0, "nil" },
        { "```", 0, "(\"```\")" },
        { "`````", 0, "(\"`````\")" },
        // kinds: example wins over code; runtime and bootstrap
        { "```vorl code example", 0, "(\"```\" example nil)" },
        { "```vorl example code", 0, "(\"```\" example nil)" },
        { "```vorl type=code", 0, "(\"```\" code nil nil)" },
        { "```vorl type=example", 0, "(\"```\" example nil)" },
        { "```vorl code bootstrap", 0, "(\"```\" code nil t)" },
        { "```vorl code runtime", 0, "(\"```\" runtime nil)" },
        { "```vorl runtime code bootstrap", 0, "(\"```\" runtime nil)" },
        { "```vorl example runtime bootstrap", 0, "(\"```\" example nil)" },
        { "```vorl", 0, "(\"```\")" },
        { "```vorl runtime bootstrap name=x", 0, "(\"```\")" },
        // directive words are exact; others are ignored
        { "```vorl Code", 0, "(\"```\")" },
        { "```vorl code bind=string-block type=string string", 0, "(\"```\" code nil nil)" },
        // names: the first naming word wins, an empty name is a name
        { "````VORL code=sum example", 0, "(\"````\" example (t . \"sum\"))" },
        { "```vorl code name=first id=second", 0, "(\"```\" code (t . \"first\") nil)" },
        { "```vorl code name= id=second", 0, "(\"```\" code (t) nil)" },
        { "```vorl example=", 0, "(\"```\" example (t))" },
        { "```vorl id=x code=y", 0, "(\"```\" code (t . \"x\") nil)" },
        // pending anywhere disables the block, and only pending itself
        { "```vorl type=code name=code-block bind=sample-number pending", 0, "(\"```\")" },
        { "```vorl code pending example", 0, "(\"```\")" },
        { "```vorl code pendings", 0, "(\"```\" code nil nil)" },
        { "```vorl code Pending", 0, "(\"```\" code nil nil)" },
        // closing: one word of at least the opening's backticks
        { "```", 3, "t" },
        { "`````", 3, "t" },
        { "```", 4, "nil" },
        { "``````", 4, "t" },
        { "```vorl code", 3, "nil" },
        { "```x", 3, "nil" },
        { "``` x", 3, "nil" },
        { "``", 3, "nil" },
        { "", 3, "nil" },
        { "", 0, "nil" },
    };
    auto& evaluator = library();
    for (auto const& c : cases) {
        std::vector<Value> words;
        std::string_view rest = c.line;
        // Splits at single spaces and drops empty pieces, so "``` x" gives "```" and "x", and an
        // empty line gives no words.
        while (!rest.empty()) {
            auto blank = rest.find(' ');
            auto word = rest.substr(0, blank);
            if (!word.empty())
                words.push_back(value::text_value(word));
            // The last word has no blank after it. Adding 1 to npos would wrap to 0, nothing would
            // be removed, and the loop would not end.
            rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
        }
        // Zero stands for no open fence and is passed as nil. Any other count becomes a string of
        // that many backticks, as an earlier opening line would have returned it.
        Value opening = c.open_ticks ? value::text_value(std::string(c.open_ticks, '`')) : Value::nil();
        auto answer = evaluator.runtime_call("vorl/fence-line", { value::list(std::move(words)), opening });
        // Stops the test on a failed call, since the next line takes the value out of the answer.
        ASSERT_TRUE(answer.ok()) << c.line << ": " << answer.error().message;
        EXPECT_EQ(MUST(evaluator.format_value(answer.release_value())), c.expected) << c.line << " / " << c.open_ticks;
    }
}

TEST(FenceGrammar, Helpers)
{
    struct Case {
        char const* form;
        char const* expected;
    };
    // Nil doubles as the empty string, so two nils are equal words and nil is a prefix of any
    // text. On a match vorl/fence-prefix puts t before the rest, which keeps an empty rest
    // distinct from nil for no match. The last row passes an improper list, and the error shows
    // that the walk goes on past \a, though it already differs from the language word.
    Case const cases[] = {
        { "(vorl/fence-word-is nil nil)", "t" },
        { "(vorl/fence-word-is \"code\" \"code\")", "t" },
        { "(vorl/fence-word-is \"codes\" \"code\")", "nil" },
        { "(vorl/fence-prefix nil \"ab\")", "(t . \"ab\")" },
        { "(vorl/fence-prefix \"ab\" \"a\")", "nil" },
        { "(vorl/fence-only-ticks nil)", "t" },
        { "(vorl/fence-only-ticks \"``x\")", "nil" },
        { "(vorl/fence-language-p \"vORl\")", "t" },
        { "(vorl/fence-language-p \"vorl!\")", "nil" },
        { "(vorl/fence-language-p '(\\a . x))", "error: Bel evaluator: ¦expected a pair¦" },
    };
    auto& evaluator = library();
    // These calls go through Bel code, unlike the host calls in the test above, so the error
    // carries the evaluator's prefix.
    for (auto const& c : cases)
        EXPECT_EQ(evaluate(evaluator, c.form), c.expected) << c.form;
}
