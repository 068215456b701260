// The built-in startup images as the build made them: each decodes, and an
// evaluator restored from the library image evaluates Bel through its
// Bel-level evaluator, prints through the library's printer and runs
// documents.
#include "reader/reader.h"
#include "compiled/activation.h"
#include "support/embedded.h"
#include "document/document.h"
#include "evaluator/evaluator.h"
#include "evaluator/images.h"

#include <gtest/gtest.h>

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

std::string evaluate(std::string_view text)
{
    vorl::reader::Reader reader(text);
    auto value = library().evaluate_bel(MUST(reader.read_one()));
    if (value.is_error())
        return "error: " + value.error().message;
    auto printed = library().format_value(value.release_value());
    return printed.is_error() ? "print error: " + printed.error().message : printed.release_value();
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
