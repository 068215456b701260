// Stream, shell and Codex primitives called from Bel code in a library
// evaluator: the machine's dispatch, the Bel-level evaluator's arity rules
// and the error path up to the host.
#include "library_fixture.h"

#include "capture.h"
#include "document/reading.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

using namespace vorl;
using testing_support::library;

namespace {

using testing_support::evaluate_printed;

} // namespace

TEST(BelStreams, PrimitivesFromBelCode)
{
    char pattern[] = "/tmp/vorl-bel-streams-XXXXXX";
    std::string path = std::string(::mkdtemp(pattern)) + "/f";
    struct Case {
        std::string form;
        char const* expected;
    } cases[] = {
        { "(sys \"exit 3\")", "error: Bel evaluator: ¦sys: exit status: 3¦" },
        { "(sys \"true\")", "nil" },
        { "(vorl/write-text \"hi\")", "nil" },
        { "(rdb 'a)", "error: Bel evaluator: ¦expected a stream¦" },
        { "(wrb \\2)", "error: Bel evaluator: ¦wrb expects a bit¦" },
        { "(set s (ops \"" + path + "\" 'out))", "<stream>" },
        { "(wrb \\0 s)", "\\0" },
        { "(cls s)", "error: Bel evaluator: ¦incomplete byte on output stream¦" },
        { "(stat s)", "out" },
        // Shifted behind the pending bit: "0\xB1" and a bit 0 pending; no line feed.
        { "(vorl/write-text \"ab\" s)", "nil" },
        { "(ops \"" + path + "\" 'up)", "error: Bel evaluator: ¦ops expects in or out¦" },
        { "(vorl/read-line (ops \"" + path + "\" 'in))", "error: Bel evaluator: ¦truncated input line at EOF¦" },
    };
    std::vector<std::string> answers;
    std::string printed;
    {
        test_support::Capture out(STDOUT_FILENO);
        for (auto const& c : cases)
            answers.push_back(evaluate_printed(c.form));
        printed = out.take();
    }
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], cases[i].expected) << cases[i].form;
    EXPECT_EQ(printed, "hi");
    std::system(("rm -r " + path.substr(0, path.rfind('/'))).c_str());
}
