// The REPL's submission path, vorl/repl-submit, on the REPL image: what a
// submission saves, shows and leaves open.
#include "repl_fixture.h"

#include "value/bel_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace vorl;
using testing_support::repl_start;

namespace {

// The four parts of a vorl/repl-submit answer, turned into plain C++ values so that a case can
// compare them with literals.
struct Submitted {
    bool accepted;
    // Printed form of the fence left open after the submission; it reads nil when the REPL is back
    // at its prose prompt.
    std::string fence;
    // The fragments the submission added, oldest first.
    std::string saved;
    // The display lines, each followed by a line feed.
    std::string shown;
};

class ReplSubmit : public ::testing::Test {
protected:
    // Reads a single form from text. The cases write their fences as Bel source and turn them into
    // values here.
    Value read(std::string_view text)
    {
        bootstrap_reader::Reader reader(text);
        return MUST(reader.read_one());
    }

    // Calls the submission function and unpacks its answer, checking on the way two rules that
    // hold for every case: the old transcript survives as the same cells, and a rejected
    // submission hands back the same fence. Breaking either one gives an error instead of a
    // Submitted.
    Result<Submitted> submit(Value fence, Value transcript, std::string_view text)
    {
        auto answer = TRY(repl.evaluator->runtime_call("vorl/repl-submit", { fence, transcript, value::text_value(text) }));
        auto parts = TRY(value::proper_list(answer));
        if (parts.size() != 4)
            return Error("not four parts");
        Submitted submitted { !parts[0].is_nil(), TRY(repl.evaluator->format_value(parts[1])), {}, {} };
        // New fragments stand in front of the transcript given, which is kept whole.
        std::vector<std::string> added;
        // The walk compares cells by identity, not by content, so a copied transcript does not
        // count as kept: the loop would then run on to the end of the list and the check after it
        // would fail. With a nil transcript, all fragments up to the end are new.
        Value cursor = parts[2];
        for (; cursor.is_pair() && !value::identical(cursor, transcript); cursor = cursor.cdr())
            added.push_back(TRY(value::bel_text(cursor.car())));
        if (!value::identical(cursor, transcript))
            return Error("the transcript given is lost");
        // The transcript holds its newest fragment first, so the collected ones are joined
        // backwards to give the text in the order it was saved.
        for (auto fragment = added.rbegin(); fragment != added.rend(); ++fragment)
            submitted.saved += *fragment;
        if (!submitted.accepted && !value::identical(parts[1], fence))
            return Error("a rejected submission moved the fence");
        // A display line is itself a list of text pieces. The pieces are joined without a
        // separator and the line feed is added here, so two lines (1) and (2) become "(1)\n(2)\n".
        for (auto const& line : TRY(value::proper_list(parts[3]))) {
            for (auto const& text : TRY(value::proper_list(line)))
                submitted.shown += TRY(value::bel_text(text));
            submitted.shown += "\n";
        }
        return submitted;
    }

    // Google Test builds a new fixture for each test, so definitions do not leak between tests.
    // Submissions within one test share this image and do see each other's definitions.
    repl::Prepared repl = repl_start();
};

} // namespace

// A table of submissions that starts at the prose prompt, inside an example fence or at an
// unfinished code fence, and follows each through to what is saved, shown and left open. The cases
// run in order on one image, so a name defined by an earlier case stays bound for later ones.
TEST_F(ReplSubmit, SavesShowsAndCarriesFences)
{
    struct Case {
        char const* fence;
        char const* source;
        bool accepted;
        char const* next;
        // New transcript text without the text that was there before. A null pointer leaves it
        // unchecked, which the wide values use because only their display matters there.
        char const* saved;
        // Display text, each line ended by a line feed. In the width cases the arrow is not
        // counted: five items of 14 letters, four spaces and two parentheses make 70 + 4 + 2 = 76
        // columns and stay on one line, while one more letter makes 77 and breaks the list.
        char const* shown;
    };
    // An open example fence. Its printed form is the same as this source, so the constant serves
    // both as the fence given and as the fence expected back.
    char const* example = "(\"```\" example nil)";
    Case const cases[] = {
        // Prose at the md prompt is only saved.
        { "nil", "(+ 1 2)\n", true, "nil", "(+ 1 2)\n", "" },
        // Examples: generated, checked, mismatched, failed.
        { example, "(+ 1 2)\n", true, example, "(+ 1 2)\n=> 3\n", "=> 3\n" },
        { example, "(+ 1 2) => 3\n", true, example, "(+ 1 2) => 3\n", "✓\n" },
        { example, "(+ 1 2) ~=> 4\n", true, example, "(+ 1 2) ~=> 4\n", "✓\n" },
        { example, "'a => a\n", true, example, "'a => a\n", "✓\n" },
        { example, "(+ 1 2) => 4\n", true, example, "(+ 1 2) => 4\n", "err> Expected 4\nActual   3\n" },
        { example, "(+ 1 2) ~=> 3\n", true, example, "(+ 1 2) ~=> 3\n",
            "err> Expected a value different from 3\nActual   3\n" },
        { example, "(car 'a)\n", true, example, "\n", "err> ¦expected a pair¦\n" },
        { example, "(car 'a) => 1\n", true, example, "(car 'a) => 1\n", "err> ¦expected a pair¦\n" },
        { example, "1 2\n3\n", true, example, "1\n=> 1\n 2\n=> 2\n3\n=> 3\n", "=> 1\n=> 2\n=> 3\n" },
        { example, "1 ; one\n=> 1 ; done\n", true, example, "1 ; one\n=> 1 ; done\n", "✓\n" },
        // Multi-line results are saved with their fence lines escaped.
        { example, "\"a\n```\"\n", true, example, "\"a\n```\"\n=> \"a\n\\```\"\n", "=> \"a\n```\"\n" },
        // Rejected: nothing runs, the fence and transcript stay.
        { example, "(list 1\n", false, example, "", "Incomplete Bel form\n" },
        { example, "(+ 1 2) =>\n", false, example, "", "Incomplete Bel form\n" },
        { example, ")\n", false, example, "", "err> unexpected closing parenthesis\n" },
        // Code fences: visible results shown, definitions quiet, the first error stops the section.
        { "nil", "```vorl code\n(def f () 1)\n(f)\n```\n", true, "nil", "```vorl code\n(def f () 1)\n(f)\n```\n", "1\n" },
        { "nil", "```vorl code\n(list 1)\n(car 'a)\n(list 2)\n```\nnext\n", true, "nil",
            "```vorl code\n(list 1)\n(car 'a)\n(list 2)\n```\nnext\n", "(1)\nerr> ¦expected a pair¦\n" },
        { "nil", "```vorl code\n(list 1)\n", true, "(\"```\" code nil nil)", "```vorl code\n(list 1)\n", "(1)\n" },
        // Closing lines: the fence's own backticks or more, alone on the line.
        { example, "```\n", true, "nil", "```\n", "" },
        { example, "``` x\n", true, example, "``` x\n=> (bquote (bquote x))\n", "=> (bquote (bquote x))\n" },
        { "(\"````\" example nil)", "```\n", false, "(\"````\" example nil)", "", "Incomplete Bel form\n" },
        // Other fences are text, whatever they hold.
        { "nil", "```text\n```vorl code\n(car 'a)\n```\n", true, "nil", "```text\n```vorl code\n(car 'a)\n```\n", "" },
        { "nil", "```vorl code pending\n(car 'a)\n```\n", true, "nil", "```vorl code pending\n(car 'a)\n```\n", "" },
        // Values wider than 76 columns show one item a line.
        { example, "'(aaaaaaaaaaaaaa aaaaaaaaaaaaaa aaaaaaaaaaaaaa aaaaaaaaaaaaaa aaaaaaaaaaaaaa)\n", true, example, nullptr,
            "=> (aaaaaaaaaaaaaa aaaaaaaaaaaaaa aaaaaaaaaaaaaa aaaaaaaaaaaaaa aaaaaaaaaaaaaa)\n" },
        { example, "'(aaaaaaaaaaaaaa aaaaaaaaaaaaaa aaaaaaaaaaaaaa aaaaaaaaaaaaaa bbbbbbbbbbbbbbb)\n", true, example, nullptr,
            "=> (aaaaaaaaaaaaaa\n aaaaaaaaaaaaaa\n aaaaaaaaaaaaaa\n aaaaaaaaaaaaaa\n bbbbbbbbbbbbbbb)\n" },
        { example, "'((a b) (c d) (eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee) . f)\n", true, example, nullptr,
            "=> ((a b)\n (c d)\n (eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee)\n . f)\n" },
    };
    for (auto const& c : cases) {
        Value fence = read(c.fence);
        // A transcript that is not empty, so that losing or copying it is noticed. Its text does
        // not turn up in the saved part, because the walk in submit stops at this cell.
        Value transcript = Value::list({ value::text_value("before\n") });
        auto submitted = submit(fence, transcript, c.source);
        ASSERT_TRUE(submitted.ok()) << c.source << ": " << submitted.error().message;
        EXPECT_EQ(submitted.value().accepted, c.accepted) << c.source;
        EXPECT_EQ(submitted.value().fence, c.next) << c.source;
        if (c.saved) {
            EXPECT_EQ(submitted.value().saved, c.saved) << c.source;
        }
        EXPECT_EQ(submitted.value().shown, c.shown) << c.source;
    }
}

// The first code section is complete and could run alone, but the second lacks a closing
// parenthesis. The whole submission has to be checked before its first form runs, or g would be
// defined by a submission that was rejected.
TEST_F(ReplSubmit, RejectedSubmissionRunsNothing)
{
    auto rejected = MUST(submit(Value(), Value(), "```vorl code\n(def g () 1)\n```\n```vorl code\n(g\n"));
    EXPECT_FALSE(rejected.accepted);
    EXPECT_EQ(rejected.shown, "Incomplete Bel form\n");
    // Calling g is the probe: the unbound error shows that the definition above never took effect.
    auto after = MUST(submit(Value(), Value(), "```vorl code\n(g)\n```\n"));
    EXPECT_EQ(after.shown, "err> (unboundb g)\n");
}

// The loaded document holds an example without an expected value, which shows its result 2, and
// one that matches, which shows nothing. The load's own result comes last, and only that result is
// saved.
TEST_F(ReplSubmit, ExamplesOfLoadedDocumentsShowAboveTheirLoad)
{
    // mkdtemp writes the final name into its argument, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/vorl-submit-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    std::string folder = name;
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the load reads it.
    std::ofstream(folder + "/loaded.vorl.md") << "```vorl example\n(+ 1 1)\n'b => b\n```\n";
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    // The fixture's image was started in the earlier directory. A new one is started here so that
    // the relative load path is looked up in the scratch folder.
    repl = repl_start();
    // The Result is kept and checked only after the cleanup, since a failing assertion here would
    // return and leave the process in the scratch folder.
    auto submitted = submit(read("(\"```\" example nil)"), Value(), "(load \"loaded.vorl.md\")\n");
    EXPECT_EQ(::chdir(previous), 0);
    std::remove((folder + "/loaded.vorl.md").c_str());
    ::rmdir(folder.c_str());
    ASSERT_TRUE(submitted.ok()) << submitted.error().message;
    EXPECT_EQ(submitted.value().shown, "2\n=> nil\n");
    EXPECT_EQ(submitted.value().saved, "(load \"loaded.vorl.md\")\n=> nil\n");
}
