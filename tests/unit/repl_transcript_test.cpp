/*
 * Saves REPL transcripts to files in a scratch folder and reads them back. The fixture makes the
 * folder and removes it again; the tests check the order of the fragments, the closing fence line,
 * and that a refused save leaves the disk as it was.
 */
#include "repl/transcript.h"

#include "value/bel_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace vorl;

namespace {

class ReplTranscript : public ::testing::Test {
protected:
    ReplTranscript()
    {
        char name[] = "/tmp/vorl-transcript-XXXXXX";
        if (char const* made = ::mkdtemp(name))
            folder = made;
    }

    // rmdir removes only an empty folder, so a test that writes under another name must add it to
    // this list.
    ~ReplTranscript() override
    {
        for (auto const* name : { "/new.md", "/old.md" })
            std::remove((folder + name).c_str());
        ::rmdir(folder.c_str());
    }

    std::string read(std::string const& name) const
    {
        std::ifstream file(folder + name, std::ios::binary);
        // A marker text tells an absent file from an empty one.
        if (!file)
            return "<missing>";
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    void write(std::string const& name, std::string_view text) const { std::ofstream(folder + name) << text; }

    std::string folder;
};

// Builds a transcript in the order save expects, newest fragment first: { "b\n", "a\n" } is
// written as a, then b.
Value lines(std::initializer_list<char const*> newest_first)
{
    std::vector<Value> texts;
    for (auto const* text : newest_first)
        texts.push_back(value::text_value(text));
    return Value::list(std::move(texts));
}

} // namespace

TEST_F(ReplTranscript, WritesOldestFragmentFirstAndClosesTheFence)
{
    ASSERT_TRUE(repl::save(folder + "/new.md", false, lines({ "b\n", "a\n" }), value::text_value("```")).ok());
    EXPECT_EQ(read("/new.md"), "a\nb\n```\n");
    // The old text is longer than the new one, so overwriting without truncating would leave a
    // tail behind.
    write("/old.md", "a much longer old text\n");
    // The flag true asks for an existing file to be replaced. With a nil fence no closing line
    // follows, so the file holds just x.
    ASSERT_TRUE(repl::save(folder + "/old.md", true, lines({ "x" }), Value()).ok());
    EXPECT_EQ(read("/old.md"), "x");
}

TEST_F(ReplTranscript, RefusesWhatItMustNotTouch)
{
    write("/old.md", "kept");
    auto exists = repl::save(folder + "/old.md", false, lines({ "x" }), Value());
    EXPECT_EQ(exists.error().message, folder + "/old.md: File exists (os error 17)");
    auto missing = repl::save(folder + "/new.md", true, lines({ "x" }), Value());
    EXPECT_EQ(missing.error().message, folder + "/new.md: No such file or directory (os error 2)");
    EXPECT_EQ(read("/new.md"), "<missing>");
    // The text is made before the file is opened: a bad fragment truncates nothing.
    auto bad = repl::save(folder + "/old.md", true, Value::list({ Value::list({ value::symbol("x") }) }), Value());
    EXPECT_EQ(bad.error().message, "expected REPL text");
    auto improper = repl::save(folder + "/old.md", true, Value::pair(value::text_value("a"), value::symbol("b")), Value());
    EXPECT_EQ(improper.error().message, "expected a proper list");
    // A path with NUL would name a shorter one at the system: old.md.
    std::string nul_path = folder + "/old.md" + '\0' + ".bak";
    auto nul = repl::save(nul_path, true, lines({ "x" }), Value());
    EXPECT_EQ(nul.error().message, nul_path + ": Invalid argument (os error 22)");
    // Three of the failed saves had permission to replace this file, so its unchanged text shows
    // that each stopped before truncating it.
    EXPECT_EQ(read("/old.md"), "kept");
}
