// The built-in startup images as the build made them: each decodes, and an
// evaluator restored from the library image evaluates Bel through its
// Bel-level evaluator, prints through the library's printer and runs
// documents.
#include "bootstrap_reader/reader.h"
#include "compiled/activation.h"
#include "support/embedded.h"
#include "document/document.h"
#include "evaluator/evaluator.h"
#include "evaluator/images.h"
#include "evaluator/library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vorl;

namespace {

std::unique_ptr<evaluator::Evaluator> restored(std::string_view image)
{
    auto bytes = MUST(evaluator::built_in_image(image));
    auto document = MUST(os::source::Document::stdin_document());
    return MUST(compiled::restore_library(std::move(document), bytes));
}

evaluator::Evaluator& library()
{
    static auto evaluator = restored(support::embedded::LIBRARY_IMAGE);
    return *evaluator;
}

std::string evaluate(evaluator::Evaluator& evaluator, std::string_view text)
{
    vorl::bootstrap_reader::Reader reader(text);
    auto value = evaluator.evaluate_bel(MUST(reader.read_one()));
    if (value.is_error())
        return "error: " + value.error().message;
    auto printed = evaluator.format_value(value.release_value());
    return printed.is_error() ? "print error: " + printed.error().message : printed.release_value();
}

std::string evaluate(std::string_view text) { return evaluate(library(), text); }

// The names globe binds and the library's own copy of it does not: the
// globals of Bel's evaluator, which join globe after the copy is taken.
std::vector<std::string> evaluator_globals(evaluator::Evaluator& evaluator)
{
    auto copy = evaluator::library::symbol_bindings(*evaluator.globals().find("vorl/printer-globe"));
    auto globe = evaluator::library::symbol_bindings(*evaluator.globals().find("globe"));
    std::vector<std::string> names;
    for (auto const& entry : *globe) {
        if (!copy->contains(*entry.first))
            names.emplace_back(entry.first->text());
    }
    return names;
}

} // namespace

TEST(LibraryImage, EveryImageDecodes)
{
    for (auto name : { support::embedded::ROUTER_IMAGE, support::embedded::CLI_IMAGE, support::embedded::LIBRARY_IMAGE, support::embedded::REPL_IMAGE }) {
        auto bytes = MUST(evaluator::built_in_image(name));
        auto startup = evaluator::Evaluator::decode_startup(MUST(os::source::Document::stdin_document()), bytes);
        EXPECT_TRUE(startup.ok()) << name << ": " << (startup.ok() ? "" : startup.error().message);
    }
}

TEST(LibraryImage, EvaluatesAndPrints)
{
    struct Case {
        char const* form;
        char const* expected;
    };
    Case const cases[] = {
        { "(list 'a \"bc\")", "(a \"bc\")" },
        { "((fn (x (o y 'b)) (list x y)) 'a)", "(a b)" },
        { "(let x '(a b c) (set (cadr x) 'z) x)", "(a z c)" },
        { "(list 'a (ccc (fn (c) (set k c) 'b)))", "(a b)" },
        { "(k 'z)", "(a z)" },
        { "zzz", "error: Bel evaluator: (unboundb zzz)" },
        { "(car 'a 'b)", "error: Bel evaluator: overargs" },
        { "((fn (x y) x) 'a)", "error: Bel evaluator: underargs" },
    };
    for (auto const& row : cases)
        EXPECT_EQ(evaluate(row.form), row.expected) << row.form;
}

// Bel's own evaluator is no library data, neither by the images' flags nor by
// those attaching adds: redefining any of its globals leaves the
// library-mutation count, and with it the compiled library, as they were, and
// changes what bel does. A redefined library function still changes what
// calls it, and a store into a library definition still counts.
TEST(LibraryImage, EvaluatorGlobalsAreNoLibraryData)
{
    ::unsetenv("VORL_AOT_DISABLE");
    auto evaluator = restored(support::embedded::LIBRARY_IMAGE);
    ASSERT_TRUE(evaluator->compiler_active());
    auto names = evaluator_globals(*evaluator);
    for (auto name : { "bel", "lookup", "form", "pass", "parameters", "protected" })
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    uint64_t mutations = evaluator->library_mutations();
    std::string sets = "(set";
    for (auto const& name : names)
        sets += " " + name + " " + name;
    EXPECT_EQ(evaluate(*evaluator, "(do " + sets + ") (def lookup (e a s g) (cons e 'hijacked)) (bel 'x))"), "hijacked");
    EXPECT_EQ(evaluator->library_mutations(), mutations) << sets;
    EXPECT_TRUE(evaluator->compiler_active());

    EXPECT_EQ(evaluate(*evaluator, "(do (def bin< args nil) (sort < \"ba\"))"), "\"ba\"");
    EXPECT_EQ(evaluate(*evaluator, "(do (xar (cdr (get 'no globe)) 'lit) t)"), "t");
    EXPECT_GT(evaluator->library_mutations(), mutations);
    EXPECT_FALSE(evaluator->compiler_active());
}
