// Loading documents with the load primitive in a library evaluator: the load
// rules as a document meets them, the document stack and current source
// around a load, and example-mode loads with their queued values.
#include "library_fixture.h"
#include "machine_fixture.h"
#include "document/loading.h"
#include "compiled/activation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorl;
using testing_support::library;

namespace {

class LoadingTest : public ::testing::Test {
protected:
    LoadingTest()
    {
        char pattern[] = "/tmp/vorl-loading-XXXXXX";
        top = ::mkdtemp(pattern);
        root = top + "/root";
        ::mkdir(root.c_str(), 0777);
        ::mkdir((root + "/lib").c_str(), 0777);
    }
    ~LoadingTest() override { std::system(("rm -rf " + top).c_str()); }

    void write(std::string const& name, std::string const& text) { std::ofstream(root + "/" + name) << text; }
    static std::string code(std::string const& forms) { return "```vorl code\n" + forms + "\n```\n"; }

    // Runs the document [name] as `vorl PATH` would and answers what it
    // prints, one value a line, then the error if it fails.
    std::string run(std::string const& name)
    {
        auto& evaluator = library();
        std::string path = root + "/" + name;
        evaluator.context().document = MUST(os::source::Document::file(path));
        auto text = MUST(os::source::Source::file(path)->read());
        std::string printed;
        auto result = document::run_source(evaluator, path, text.view(), [&](evaluator::Evaluator& evaluator, Value value) -> Result<void> {
            printed += TRY(evaluator.format_value(std::move(value))) + "\n";
            return {};
        });
        if (result.is_error())
            printed += "error: " + result.error().message + "\n";
        return printed;
    }

    std::string top;
    std::string root;
};

} // namespace

TEST_F(LoadingTest, PathsResolveAgainstTheLoadingDocument)
{
    write("helper.vorl.md", code("(def helper-value () 'from-helper)"));
    write("lib/MAIN.vorl.md", code("(load \"inner.vorl.md\")"));
    write("lib/inner.vorl.md", code("(def lib-value () 'from-lib)"));
    write("main.vorl.md", code("(load \"helper.vorl.md\")\n(helper-value)\n(load \"lib\")\n(lib-value)\n(load \"helper.vorl.md\")"));
    EXPECT_EQ(run("main.vorl.md"), "nil\nfrom-helper\nnil\nfrom-lib\nnil\n");
    // The stack holds the entry document again, and nothing is current.
    EXPECT_EQ(library().context().document->stack().size(), 1u);
    EXPECT_FALSE(library().context().current_source);
}

TEST_F(LoadingTest, RefusedLoadsNameTheirReason)
{
    write("self.vorl.md", code("(load \"self.vorl.md\")"));
    write("a.vorl.md", code("(load \"b.vorl.md\")"));
    write("b.vorl.md", code("'b\n(load \"a.vorl.md\")"));
    write("../outside.vorl.md", code("'outside"));
    write("up.vorl.md", code("(load \"../outside.vorl.md\")"));
    write("missing.vorl.md", code("(load \"nowhere.vorl.md\")"));
    write("absolute.vorl.md", code("(load \"/etc/passwd\")"));
    struct Case {
        char const* name;
        std::string expected;
    };
    Case const cases[] = {
        { "self.vorl.md", "cyclic load: " + root + "/self.vorl.md" },
        { "a.vorl.md", "cyclic load: " + root + "/a.vorl.md" },
        { "up.vorl.md", "load source read denied: " + top + "/outside.vorl.md" },
        { "missing.vorl.md", "load source " + root + "/nowhere.vorl.md: No such file or directory (os error 2)" },
        { "absolute.vorl.md", "load expects a relative document path: /etc/passwd" },
    };
    for (auto const& c : cases) {
        auto printed = run(c.name);
        EXPECT_NE(printed.find(c.expected), std::string::npos) << printed;
        EXPECT_EQ(library().context().document->stack().size(), 1u);
    }
}

TEST_F(LoadingTest, TheBuiltInCoreDocumentStandsInForAMissingOne)
{
    write("core.vorl.md", code("(load \"vorl.vorl.md\")"));
    EXPECT_EQ(run("core.vorl.md"), "nil\n");
    write("vorl.vorl.md", code("(def which-core () 'local-copy)"));
    write("local.vorl.md", code("(load \"vorl.vorl.md\")\n(which-core)"));
    EXPECT_EQ(run("local.vorl.md"), "nil\nlocal-copy\n");
}

TEST_F(LoadingTest, ExampleModeLoadsJudgeAndQueueExamples)
{
    write("examples.vorl.md",
        code("(def shown () 'code-value)\n(shown)")
            + "\n```vorl example\n(list 'generated)\n'b => b\n'b ~=> c\n```\n");
    write("failing.vorl.md", "text\n\n```vorl example\n(list 'first)\n'b ~=> b\n(list 'never)\n```\n");
    // Outside an example and inside a code form the examples are skipped.
    write("plain.vorl.md", code("(load \"examples.vorl.md\")\n(vorl/repl-host 'evaluate 'code '(load \"examples.vorl.md\"))"));
    EXPECT_EQ(run("plain.vorl.md"), "nil\n(ok nil)\n");
    // Inside an example they run; what they generate is printed before the
    // value of the form that made the load.
    write("example.vorl.md", code("(vorl/repl-host 'evaluate 'example '(load \"examples.vorl.md\"))"));
    EXPECT_EQ(run("example.vorl.md"), "(generated)\n(ok nil)\n");
    // A failing example ends the load under the block's line; what was
    // generated before it is still delivered. (The failure reaches the
    // outer evaluator as a Bel error symbol, hence the bars.)
    write("failure.vorl.md", code("(vorl/repl-host 'evaluate 'example '(load \"failing.vorl.md\"))"));
    EXPECT_EQ(run("failure.vorl.md"),
        "(first)\n(error \"¦" + root + "/failing.vorl.md:3: Expected a value different from b\nActual   b¦\")\n");
    EXPECT_TRUE(library().context().loaded_outputs.empty());
}

// The built-in example document is reached only from built-in documents (a
// REPL opened on it), so it is run here as such a load: its code alone, then
// with its examples judged, in a library evaluator of its own.
TEST(BuiltInExampleDocument, RunsAndPassesItsExamples)
{
    auto evaluator = MUST(compiled::restore_library(
        MUST(os::source::Document::stdin_document()), MUST(evaluator::built_in_image(support::embedded::LIBRARY_IMAGE))));
    auto trace = MUST(os::source::Source::bundled("trace.vorl.md"));
    auto plain = document::evaluate_source(*evaluator, trace);
    ASSERT_TRUE(plain.ok()) << plain.error().message;
    EXPECT_TRUE(evaluator->context().loaded_outputs.empty());

    evaluator->context().block_kind = "example";
    auto judged = document::evaluate_source(*evaluator, trace);
    evaluator->context().block_kind.reset();
    ASSERT_TRUE(judged.ok()) << judged.error().message;
    // The examples without an expectation generate values; the rest passed.
    ASSERT_EQ(evaluator->context().loaded_outputs.size(), 1u);
    EXPECT_TRUE(evaluator->context().loaded_outputs[0].is_nil());
}

TEST(Activation, CompilerStateStaysCurrentUntilAMutation)
{
    auto evaluator = evaluator::Evaluator::create_empty();
    EXPECT_FALSE(evaluator->compiler_current());
    for (int store = 0; store < 7; ++store)
        testing_support::note_store(*evaluator);
    compiled::activate_bundled_compiler(*evaluator, false);
    // Attachment is refused here, and the attempt is recorded.
    auto const* inactive = std::get_if<evaluator::CompilerInactive>(&evaluator->compiler());
    ASSERT_TRUE(inactive);
    EXPECT_EQ(inactive->attempt_generation, 7u);
    EXPECT_TRUE(evaluator->compiler_current());
    testing_support::note_store(*evaluator);
    EXPECT_FALSE(evaluator->compiler_current());
    // An active state stays current while both of its stamps hold.
    evaluator->set_compiler(evaluator::CompilerActive { evaluator->native_stamp(), 0 });
    EXPECT_TRUE(evaluator->compiler_current());
    testing_support::note_store(*evaluator, true);
    EXPECT_FALSE(evaluator->compiler_current());
}
