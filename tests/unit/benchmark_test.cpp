/*
 * Feeds fence lines and example bodies to cli::measure, then a whole document to
 * cli::run_benchmark. Table cases share one library evaluator and expect either a time or an exact
 * error message. The repl-submit mode is tried on an evaluator of its own. The last test writes a
 * temporary document, captures standard output and checks both the printed line and the error that
 * ends the run.
 */
#include "library_fixture.h"

#include "capture.h"
#include "cli/benchmark.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdlib.h>
#include <unistd.h>

using namespace vorl;
using testing_support::library;

TEST(Benchmark, MeasureChecksDirectivesAndResultsBeforeTiming)
{
    struct Case {
        char const* fence;
        char const* body;
        char const* error; // nullptr: measured
    };
    // Counts accept a leading plus sign. 4294967296 is 2^32, one more than an unsigned 32-bit
    // number can hold, and gets the same message as zero, a negative or an empty count.
    Case const cases[] = {
        { "```vorl example id=a calls=+3", "(car '(a)) => a", nullptr },
        { "```vorl example id=a timing=read-one timing=cold", "\"(x)\" => (x)", nullptr },
        { "```vorl example id=a timing=format", "(list 'a \"b\") => \"(a \\\"b\\\")\"", nullptr },
        { "```vorl example id=a timing=closure", "(cadr '(a b)) => b", nullptr },
        { "```vorl example id=a timing=repl-reader lines=+2", "\"(f) => 1\" => (f)", nullptr },
        // Numbers in the form and in the expected value read as numbers.
        { "```vorl example id=a", "(len '(a b c)) => 3", nullptr },
        { "```vorl example id=a", "(nof 3 'a) => (a a a)", nullptr },
        { "```vorl example id=a", "(cons 'e 5) => (e . 5)", nullptr },
        { "```vorl example id=a timing=repl-reader lines=3", "\"(+ 1 2) => 3\" => (+ 1 2)", nullptr },
        { "```vorl example id=a timing=repl-reader lines=2", "\"(+ 1 2) => 3\" => (+ 1 3)", "Expected (+ 1 3)\nActual   (+ 1 2)" },
        { "```vorl example id=a", "(len '(a b)) => 3", "Expected 3\nActual   2" },
        { "```vorl example id=a calls=0", "'a => a", "calls must be a positive integer" },
        { "```vorl example id=a calls=-1", "'a => a", "calls must be a positive integer" },
        { "```vorl example id=a calls=", "'a => a", "calls must be a positive integer" },
        { "```vorl example id=a calls=4294967296", "'a => a", "calls must be a positive integer" },
        { "```vorl example id=a", "'a ~=> b", "expected a => result" },
        { "```vorl example id=a", "'a", "expected a => result" },
        { "```vorl example id=a", "'a => a 'b => b", "expected one expression per fence" },
        { "```vorl example id=a timing=warp", "'a => a", "unknown timing mode warp" },
        { "```vorl example id=a", "(list 'a) => (b)", "Expected (b)\nActual   (a)" },
        { "```vorl example id=a timing=format", "'a => \"b\"", "expected formatted text \"b\", got \"a\"" },
        { "```vorl example id=a timing=format", "'a => (x)", "expected REPL text" },
        { "```vorl example id=a timing=closure", "() => a", "expected a closure call" },
        { "```vorl example id=a timing=repl-reader", "\"x\" => x", "REPL benchmarks need a positive lines count" },
        { "```vorl example id=a timing=repl-reader lines=2", "\"x y\" => x", "repl-reader expected one example per line" },
        { "```vorl example id=a timing=repl-reader lines=2", "\"(f\" => (f)", "unterminated list" },
        { "```vorl example id=a timing=cold-text calls=2", "'a => \"a\"", "cold-text requires one call per process" },
        { "```vorl example id=a timing=stdin", "'a => a", "stdin benchmarks need an input token" },
    };
    for (auto const& c : cases) {
        auto seconds = cli::measure(library(), c.fence, c.body);
        if (c.error) {
            // ASSERT leaves the test at once, which matters because the next line reads error()
            // and a measured result has none.
            ASSERT_TRUE(seconds.is_error()) << c.fence << " " << c.body;
            EXPECT_EQ(seconds.error().message, c.error) << c.fence << " " << c.body;
        } else {
            ASSERT_TRUE(seconds.ok()) << c.fence << " " << c.body << ": " << seconds.error().message;
            // Timings differ from run to run, so a lower bound is all that can be checked.
            EXPECT_GE(seconds.value(), 0.0);
        }
    }
}

TEST(Benchmark, ReplSubmitTimesSubmissionsOfCheckedLines)
{
    // The mode loads the REPL document into the evaluator, so it gets its own.
    auto evaluator = MUST(compiled::restore_library(
        MUST(os::source::Document::stdin_document()), MUST(evaluator::built_in_image(support::embedded::CLI_IMAGE))));
    auto seconds = cli::measure(*evaluator, "```vorl example id=a timing=repl-submit lines=50", "\"(+ 1 2) => 3\" => t");
    ASSERT_TRUE(seconds.ok()) << seconds.error().message;
    EXPECT_GE(seconds.value(), 0.0);
    // The example is well formed but its sum is 3, not 4, so it is the submission that reports the
    // failure.
    auto failing = cli::measure(*evaluator, "```vorl example id=a timing=repl-submit lines=2", "\"(+ 1 2) => 4\" => t");
    EXPECT_EQ(failing.error().message, "repl-submit expected every example to pass");
    // Here the quoted text lacks its closing parenthesis. It yields nil where the body expects t,
    // so the general mismatch message appears instead of the one about failing examples.
    auto rejected = cli::measure(*evaluator, "```vorl example id=a timing=repl-submit lines=2", "\"(+ 1 2\" => t");
    EXPECT_EQ(rejected.error().message, "Expected t\nActual   nil");
}

TEST(Benchmark, RunPrintsOneLinePerBlockUntilANameRepeats)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array, and afterwards
    // it holds the name of the new directory.
    char pattern[] = "/tmp/vorl-benchmark-XXXXXX";
    std::string path = std::string(::mkdtemp(pattern)) + "/timed.vorl.md";
    std::ofstream(path) << "```vorl code\n(def twice (x) (list x x))\n```\n\n"
                           "```vorl example id=twice calls=+2\n(twice 'a) => (a a)\n```\n\n"
                           "```vorl example id=twice\n'b => b\n```\n";
    test_support::Capture out(STDOUT_FILENO);
    auto run = cli::run_benchmark(path);
    ASSERT_TRUE(run.is_error());
    EXPECT_EQ(run.error().message, path + ":9: duplicate benchmark ID twice");
    // The first block's line was printed before the second failed: the name,
    // then the mean seconds with nine decimals.
    std::string line = out.take();
    auto point = line.find('.');
    ASSERT_TRUE(line.starts_with("twice ") && point != std::string::npos) << line;
    // From the point on there are the point itself, nine decimals and a line feed, 11 bytes. For
    // "twice 0.000000123" and its line feed, the point is at index 7 and the size is 18.
    EXPECT_EQ(line.size(), point + 11) << line;
    EXPECT_EQ(line.back(), '\n');
    // "twice " fills indexes 0 to 5. Joining the digits on both sides of the point lets one search
    // find a stray sign, space or exponent.
    std::string digits = line.substr(6, point - 6) + line.substr(point + 1, 9);
    EXPECT_TRUE(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) << line;
    // The file goes first, since remove deletes a directory only when it is empty.
    std::remove(path.c_str());
    std::remove(pattern);
}
