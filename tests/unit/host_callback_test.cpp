// Small Bel closures given to library functions run as host closures while
// the compiled library is attached; on random closures and lists, a library
// evaluator with the compiled library and one without it must print the same
// answers (values and caught errors alike).
#include "compiled/activation.h"
#include "document/reading.h"
#include "evaluator/evaluator.h"
#include "evaluator/images.h"
#include "machine/primitives/host_callback.h"
#include "os/source.h"
#include "support/embedded.h"
#include "support/result.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vorl {
namespace {

// Both kinds restore the same image, so the compiled library is the only difference a comparison
// can show.
std::unique_ptr<evaluator::Evaluator> library_evaluator(bool compiled)
{
    auto document = MUST(os::source::Document::stdin_document());
    auto image = MUST(evaluator::built_in_image(support::embedded::CLI_IMAGE));
    if (compiled)
        return MUST(compiled::restore_library(std::move(document), image));
    return std::move(MUST(evaluator::Evaluator::decode_startup(std::move(document), image)).evaluator);
}

// Folds every outcome into one string. The prefix names the stage that failed, so a read error
// cannot pass for an evaluation error with the same message.
std::string answer(evaluator::Evaluator& evaluator, std::string const& text)
{
    auto form = document::read_one(evaluator, text);
    if (form.is_error())
        return "read: " + form.error().message;
    auto value = evaluator.evaluate_bel(form.release_value());
    if (value.is_error())
        return "error: " + value.error().message;
    auto printed = evaluator.format_value(value.release_value());
    return printed.is_error() ? "print: " + printed.error().message : printed.release_value();
}

class RandomCallbacks {
public:
    // A fixed seed gives the same sequence of forms again, so a failing round can be repeated.
    explicit RandomCallbacks(unsigned seed)
        : m_random(seed)
    {
    }

    std::string expression(int depth)
    {
        static char const* const leaves[] = { "x", "x", "y", "'a", "'(b c)", "t", "nil", "\\c", "\"de\"", "err", "apply", "nowhere" };
        static char const* const heads[] = { "id", "join", "car", "cdr", "type", "list", "no", "quote", "if" };
        // Depth falls by one per nested call and 0 forces a leaf, so the recursion ends. Above 0,
        // one pick in three still gives a leaf, which mixes short and deep expressions.
        if (depth == 0 || pick(3) == 0)
            return leaves[pick(std::size(leaves))];
        std::string text = std::string("(") + heads[pick(std::size(heads))];
        // Between zero and three arguments are added whatever the head expects, so some calls fail
        // and errors are compared as well as values.
        for (unsigned count = pick(4); count > 0; --count)
            text += " " + expression(depth - 1);
        return text + ")";
    }

    std::string list()
    {
        static char const* const items[] = { "a", "b", "(a)", "(a . b)", "((a) b)", "nil", "t", "\\c" };
        std::string text = "'(";
        // Zero to four items; with zero the text is '(), the empty list.
        for (unsigned count = pick(5); count > 0; --count)
            text += std::string(items[pick(std::size(items))]) + " ";
        return text + ")";
    }

    std::string form()
    {
        // The shapes cover fixed, dotted, bare, repeated and unused parameters. With (y), an x in
        // the body is not bound by the closure.
        static char const* const params[] = { "(x)", "(x y)", "(x . y)", "x", "(x x)", "(y)" };
        std::string callback = std::string("(fn ") + params[pick(std::size(params))] + " " + expression(3) + ")";
        switch (pick(4)) {
        case 0:
            return "(onerr 'failed (map " + callback + " " + list() + " " + list() + "))";
        case 1:
            return "(onerr 'failed (keep " + callback + " " + list() + "))";
        case 2:
            // The let gives y a value outside the callback, so a body that uses y without a
            // parameter of that name reads a captured variable.
            return "(onerr 'failed (let y 'outer (some " + callback + " " + list() + ")))";
        default:
            return "(onerr 'failed (map " + callback + " " + list() + "))";
        }
    }

private:
    // Gives an index from 0 to count - 1; count must not be 0.
    unsigned pick(size_t count) { return static_cast<unsigned>(m_random() % count); }

    std::mt19937 m_random;
};

TEST(HostCallback, AnswersAsTheBelClosure)
{
    auto compiled = library_evaluator(true);
    auto interpreted = library_evaluator(false);
    // Without this check the test could compare two interpreted evaluators and pass without
    // running a host closure.
    ASSERT_TRUE(std::holds_alternative<evaluator::CompilerActive>(compiled->compiler()));
    RandomCallbacks random(7);
    for (int round = 0; round < 30; ++round) {
        std::string text = random.form();
        EXPECT_EQ(answer(*compiled, text), answer(*interpreted, text)) << text;
    }
}

// A closure whose parameter list is cyclic is left to the definitions: the
// host stops walking it instead of collecting names without end.
TEST(HostCallback, DeclinesACyclicParameterList)
{
    auto compiled = library_evaluator(true);
    // The closure is (lit clo nil (x) x), so cdr, cddr and car reach its parameter list (x) as p.
    // Setting the cdr of p to p makes the list x, x, x and so on without end.
    auto form = MUST(document::read_one(*compiled, "(let f (fn (x) x) (let p (car (cddr (cdr f))) (xdr p p)) f)"));
    auto function = MUST(compiled->evaluate_bel(std::move(form)));
    EXPECT_FALSE(machine::host_callback(*compiled, function, Value()).has_value());
}

} // namespace
} // namespace vorl
