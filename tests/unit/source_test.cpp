// Sources and the `load` rules, on a scratch directory tree:
//
//   ROOT/doc.vorl.md          the loading document
//   ROOT/sub/x.vorl.md
//   ROOT/lib/MAIN.vorl.md     a directory load
//   ROOT/empty/               a directory without MAIN.vorl.md
//   ROOT/out -> OUTSIDE       a link out of the root
//   ROOT/fifo                 not a regular file
//   OUTSIDE/y.vorl.md         next to ROOT, outside it
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "support/embedded.h"
#include "os/source.h"

using namespace vorl;
using namespace vorl::os::source;

namespace {

// The system's text for a missing file, which ends many of the expected messages below.
std::string const NOT_FOUND = "No such file or directory (os error 2)";

void write_file(std::string const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Builds the tree described at the top anew for each test and removes it afterwards, so tests may
// add files and links freely.
class SourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vorl-source-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // Resolved sources are compared as full text, so the base must already be free of links;
        // otherwise a linked /tmp would make every expected path differ.
        char* canonical = ::realpath(pattern, nullptr);
        m_base = canonical;
        // realpath allocates the result when given a null buffer, and the caller frees it once the
        // text is copied.
        std::free(canonical);
        m_root = m_base + "/root";
        m_outside = m_base + "/outside";
        // Parents come before their children, because mkdir does not create missing parents.
        for (auto const* directory : { "/root", "/outside", "/root/sub", "/root/lib", "/root/empty" })
            ASSERT_EQ(::mkdir((m_base + directory).c_str(), 0700), 0);
        write_file(m_root + "/doc.vorl.md", "doc\n");
        write_file(m_root + "/sub/x.vorl.md", "x\n");
        write_file(m_root + "/lib/MAIN.vorl.md", "main\n");
        write_file(m_outside + "/y.vorl.md", "y\n");
        ASSERT_EQ(::symlink(m_outside.c_str(), (m_root + "/out").c_str()), 0);
        ASSERT_EQ(::mkfifo((m_root + "/fifo").c_str(), 0600), 0);
    }

    void TearDown() override
    {
        // rm removes the link out of the root as a link and does not follow it.
        std::string command = "rm -rf '" + m_base + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // A document rooted at ROOT running ROOT/doc.vorl.md.
    Document document()
    {
        // A document for standard input is rooted in the working directory, which makes its root a
        // handy way to learn where to return to.
        auto previous = MUST(Document::stdin_document()).root();
        // The working directory becomes the document's root, so it is changed just for the next
        // call. EXPECT is used because ASSERT cannot return from a function that yields a value.
        EXPECT_EQ(::chdir(m_root.c_str()), 0);
        auto result = MUST(Document::file("doc.vorl.md"));
        EXPECT_EQ(::chdir(previous.c_str()), 0);
        return result;
    }

    // The name of what [path] resolves to from the running document, or the error.
    static std::string resolve(Document const& document, std::string const& path, Source const* loading = nullptr)
    {
        auto result = document.resolve(path, loading);
        if (result.is_error())
            return "error: " + result.error().message;
        // The prefix tells a built-in source from a file, as both may have the same text.
        return std::string(result.value()->is_bundled() ? "bundled " : "") + std::string(result.value()->text());
    }

    std::string m_base, m_root, m_outside;
};

TEST_F(SourceTest, RefusesPathsThatAreNotRelative)
{
    auto const doc = document();
    // Each of these is refused by its spelling alone, before the disk is consulted, so the message
    // repeats the path as written.
    for (std::string path : { "", "/etc/x", "~/x", "~", "a://b", "x/y://z" })
        EXPECT_EQ(resolve(doc, path), "error: load expects a relative document path: " + path) << path;
    // Only a leading tilde is refused.
    EXPECT_EQ(resolve(doc, "a/~x"), "error: load source " + m_root + "/a/~x: " + NOT_FOUND);
}

TEST_F(SourceTest, ResolvesFilesInsideTheRoot)
{
    auto const doc = document();
    // A directory stands for the MAIN.vorl.md in it. Denied paths are reported after links and
    // parent steps are followed, so out/y.vorl.md names the file under OUTSIDE; out alone is
    // denied before any MAIN.vorl.md is looked for. Paths holding a NUL need a counted length: 13
    // characters, the NUL and y make 15, and 16 with the leading slash.
    struct Case {
        std::string path, expected;
    } const cases[] = {
        { "sub/x.vorl.md", m_root + "/sub/x.vorl.md" },
        { "sub//./x.vorl.md", m_root + "/sub/x.vorl.md" },
        { "lib", m_root + "/lib/MAIN.vorl.md" },
        { ".", "error: load source " + m_root + "/MAIN.vorl.md: " + NOT_FOUND },
        { "empty", "error: load source " + m_root + "/empty/MAIN.vorl.md: " + NOT_FOUND },
        { "z.vorl.md", "error: load source " + m_root + "/z.vorl.md: " + NOT_FOUND },
        { "../outside/y.vorl.md", "error: load source read denied: " + m_outside + "/y.vorl.md" },
        { "out/y.vorl.md", "error: load source read denied: " + m_outside + "/y.vorl.md" },
        { "out", "error: load source read denied: " + m_outside },
        { "fifo", "error: load expected a regular source file: " + m_root + "/fifo" },
        // The system would see only "sub/x.vorl.md".
        { std::string("sub/x.vorl.md\0y", 15),
            "error: load source " + m_root + std::string("/sub/x.vorl.md\0y", 16) + ": file name contained an unexpected NUL byte" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(resolve(doc, c.path), c.expected) << c.path;

    // Relative to the loading source's directory, not the root.
    auto const x = Source::file(m_root + "/sub/x.vorl.md");
    // From ROOT/sub this is ROOT/lib; taken from the root it would point beside the root instead.
    EXPECT_EQ(resolve(doc, "../lib", x.ptr()), m_root + "/lib/MAIN.vorl.md");
}

// The fallback needs the exact name vorl.vorl.md and nothing under that name in the base
// directory. A leading ./ or the name of another built-in document gets the ordinary error.
TEST_F(SourceTest, BareCoreDocumentFallsBackToTheBuiltInCopyOnlyWhenAbsent)
{
    auto const doc = document();
    EXPECT_EQ(resolve(doc, "vorl.vorl.md"), "bundled vorl.vorl.md");
    EXPECT_EQ(resolve(doc, "./vorl.vorl.md"), "error: load source " + m_root + "/./vorl.vorl.md: " + NOT_FOUND);
    EXPECT_EQ(resolve(doc, "bel.vorl.md"), "error: load source " + m_root + "/bel.vorl.md: " + NOT_FOUND);

    // A dangling link is something: it does not fall back.
    ASSERT_EQ(::symlink("nowhere", (m_root + "/sub/vorl.vorl.md").c_str()), 0);
    auto const x = Source::file(m_root + "/sub/x.vorl.md");
    // The loading source lies in ROOT/sub, so the dangling link there is what the name finds.
    EXPECT_EQ(resolve(doc, "vorl.vorl.md", x.ptr()), "error: load source " + m_root + "/sub/vorl.vorl.md: " + NOT_FOUND);

    write_file(m_root + "/vorl.vorl.md", "mine\n");
    // Once a file of that name exists, it wins over the built-in copy.
    EXPECT_EQ(resolve(doc, "vorl.vorl.md"), m_root + "/vorl.vorl.md");
}

// When the loading source is built in, names are looked up in the built-in table alone, and the
// disk can neither replace nor add to them.
TEST_F(SourceTest, BuiltInBaseResolvesAmongBuiltInNamesOnly)
{
    auto doc = document();
    // A decoy on disk: the load from the core document below must still give the built-in text's
    // name.
    write_file(m_root + "/bel.vorl.md", "not the built-in\n");
    auto const core = MUST(Source::bundled("vorl.vorl.md"));
    auto const start = MUST(Source::bundled("repl-start.vorl.md"));
    EXPECT_EQ(resolve(doc, "bel.vorl.md", core.ptr()), "bundled bel.vorl.md");
    EXPECT_EQ(resolve(doc, "stdlib.vorl.md", core.ptr()), "bundled stdlib.vorl.md");
    EXPECT_EQ(resolve(doc, "vorl.vorl.md", start.ptr()), "bundled vorl.vorl.md");
    // ROOT/doc.vorl.md does exist, yet a built-in source cannot reach it.
    EXPECT_EQ(resolve(doc, "doc.vorl.md", start.ptr()), "error: load: no bundled source doc.vorl.md");
    // Built-in names are matched as written, without the path cleaning that files get.
    EXPECT_EQ(resolve(doc, "./bel.vorl.md", core.ptr()), "error: load: no bundled source ./bel.vorl.md");

    // The top of the stack is the base when no loading source is given.
    doc.push(core);
    EXPECT_EQ(resolve(doc, "notes.vorl.md"), "error: load: no bundled source notes.vorl.md");
    // The pushed source is already running, so the same name is now a cycle, though it resolved a
    // few lines above.
    EXPECT_EQ(resolve(doc, "vorl.vorl.md"), "error: cyclic load: vorl.vorl.md");
}

// A load is cyclic when its target is on the stack of running sources. Having been loaded earlier
// is no obstacle.
TEST_F(SourceTest, RefusesCyclicLoadsButNotSequentialOnes)
{
    // The stack starts with the entry document itself, so it cannot load itself even before
    // anything is pushed.
    auto doc = document();
    EXPECT_EQ(resolve(doc, "doc.vorl.md"), "error: cyclic load: " + m_root + "/doc.vorl.md");

    auto const x = MUST(doc.resolve("sub/x.vorl.md", nullptr));
    doc.push(x);
    // With x on top, the base is ROOT/sub, and the path leads back to the entry document further
    // down the stack.
    EXPECT_EQ(resolve(doc, "../doc.vorl.md"), "error: cyclic load: " + m_root + "/doc.vorl.md");
    EXPECT_EQ(resolve(doc, "x.vorl.md"), "error: cyclic load: " + m_root + "/sub/x.vorl.md");
    // Popping x ends its run, so the same load is accepted again.
    doc.pop();
    EXPECT_EQ(resolve(doc, "sub/x.vorl.md"), m_root + "/sub/x.vorl.md");
}

// An entry file below the working directory roots the document in the working directory; one
// outside it roots the document in its own parent directory.
TEST_F(SourceTest, EntryFileRootsTheDocument)
{
    auto const previous = MUST(Document::stdin_document()).root();
    ASSERT_EQ(::chdir(m_root.c_str()), 0);
    auto const inside = Document::file("sub/x.vorl.md");
    auto const outside = Document::file("../outside/y.vorl.md");
    auto const missing = Document::file("nope.vorl.md");
    // The root directory lies outside the working directory and has no
    // directory above it to root the document in.
    auto const top = Document::file("/");
    // The results are only checked after the return, because a failing ASSERT would otherwise
    // leave later tests in a folder that is about to be removed.
    ASSERT_EQ(::chdir(previous.c_str()), 0);

    ASSERT_TRUE(inside.ok());
    // The root is the working directory and not ROOT/sub, where the entry file lies.
    EXPECT_EQ(inside.value().root(), m_root);
    ASSERT_EQ(inside.value().stack().size(), 1u);
    EXPECT_EQ(inside.value().stack()[0]->text(), m_root + "/sub/x.vorl.md");
    ASSERT_TRUE(outside.ok());
    EXPECT_EQ(outside.value().root(), m_outside);
    ASSERT_TRUE(missing.is_error());
    // The message keeps the path as it was given, not the joined full path.
    EXPECT_EQ(missing.error().message, "nope.vorl.md: " + NOT_FOUND);
    ASSERT_TRUE(top.is_error());
    EXPECT_EQ(top.error().message, "document has no parent");
}

TEST_F(SourceTest, ReadsFilesAsUtf8)
{
    write_file(m_root + "/good.bel", "(a \xc3\xa9)\n");
    // The byte c3 opens a two-byte character, but a parenthesis follows where a continuation byte
    // is needed, so the text is not valid UTF-8.
    write_file(m_root + "/bad.bel", "(a \xc3)\n");
    EXPECT_EQ(MUST(Source::file(m_root + "/good.bel")->read()).view(), "(a \xc3\xa9)\n");
    struct Case {
        std::string path, expected;
    } const cases[] = {
        { m_root + "/bad.bel", m_root + "/bad.bel: stream did not contain valid UTF-8" },
        { m_root + "/missing.bel", m_root + "/missing.bel: " + NOT_FOUND },
        { m_root + "/sub", m_root + "/sub: Is a directory (os error 21)" },
    };
    for (auto const& c : cases) {
        // Making a Source does not touch the disk in a way that can fail here; the errors come
        // from read.
        auto const text = Source::file(c.path)->read();
        ASSERT_TRUE(text.is_error()) << c.path;
        EXPECT_EQ(text.error().message, c.expected);
    }
}

TEST_F(SourceTest, MatchesBundleOnlyForAnUnchangedCopy)
{
    // Index 2 is the place of bel.vorl.md in the built-in table. The text is copied so that
    // altered versions can be made from it.
    auto const text = std::string(bundled_text(2));
    // No such file is written in this test: the match rests on the source's name and the text
    // passed in.
    auto const copy = Source::file(m_root + "/bel.vorl.md");
    auto const builtin = MUST(Source::bundled("bel.vorl.md"));
    EXPECT_TRUE(copy->matches_bundle("bel.vorl.md", text));
    EXPECT_TRUE(builtin->matches_bundle("bel.vorl.md", text));
    EXPECT_FALSE(copy->matches_bundle("bel.vorl.md", text + "\n"));
    // Same length with another last character, so comparing sizes is not enough.
    EXPECT_FALSE(copy->matches_bundle("bel.vorl.md", text.substr(0, text.size() - 1) + "#"));
    // The text is right but belongs to another name, and both must agree.
    EXPECT_FALSE(copy->matches_bundle("stdlib.vorl.md", text));
    EXPECT_FALSE(Source::file(m_root + "/other.md")->matches_bundle("bel.vorl.md", text));
}

} // namespace

TEST(BundledSources, TableNamesEveryEmbeddedText)
{
    // Names and texts are kept in two tables, which must have the same length for each name to
    // have its text.
    EXPECT_EQ(support::embedded::library_texts().size(), BUNDLED_NAMES.size());
    for (std::size_t i = 0; i < BUNDLED_NAMES.size(); ++i) {
        auto const source = MUST(Source::bundled(BUNDLED_NAMES[i]));
        EXPECT_EQ(source->text(), BUNDLED_NAMES[i]);
        EXPECT_FALSE(MUST(source->read()).view().empty()) << BUNDLED_NAMES[i];
    }
    EXPECT_EQ(MUST(MUST(Source::bundled("scratch.vorl.md"))->read()).view(), "```vorl code\n(load \"vorl.vorl.md\")\n```\n");
    // A beginning of a built-in name is not accepted for the whole.
    auto const missing = Source::bundled("vorl.vorl");
    ASSERT_TRUE(missing.is_error());
    EXPECT_EQ(missing.error().message, "unknown bundled source: vorl.vorl");
}

// Files are equal when their path components are, so doubled slashes and single dots do not
// matter, while a shorter path is different.
TEST(BundledSources, EqualityComparesNamesOrPathComponents)
{
    EXPECT_TRUE(*Source::file("/a//b/./c") == *Source::file("/a/b/c"));
    EXPECT_FALSE(*Source::file("/a/b/c") == *Source::file("/a/b"));
    // The texts agree, but a file and a built-in source are never the same one.
    EXPECT_FALSE(*Source::file("vorl.vorl.md") == *MUST(Source::bundled("vorl.vorl.md")));
    // A source made by hand equals the one looked up, since the kind and name are compared and not
    // the object.
    EXPECT_TRUE(*MUST(Source::bundled("base.bel")) == Source(Source::Kind::Bundled, "base.bel"));
}
