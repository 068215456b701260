// The compiled library against the library it was made from: the row texts
// generated from an in-process build of the library read back and attach
// without the REPL rows, and forms give the same answers and errors
// interpreted and with the native entries attached.
#include "bootstrap_reader/reader.h"
#include "compiled/attach.h"
#include "compiled/table.h"
#include "compiled/row_texts.h"
#include "evaluator/closure.h"
#include "library_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vorl {
namespace {

using namespace compiled;

// A library evaluator of this test's own: attaching changes it.
std::unique_ptr<evaluator::Evaluator> boot_library()
{
    auto evaluator = evaluator::Evaluator::create_empty();
    library_boot::seed(*evaluator);
    MUST(library_boot::boot_kernel(*evaluator, VORL_LIBRARY_DIR "/boot"));
    MUST(library_boot::run_bundled(*evaluator, "repl-reader.vorl.md"));
    std::string core(MUST(MUST(os::source::Source::bundled("vorl.vorl.md"))->read()).view());
    for (std::string_view load : { "(load \"bel.vorl.md\")", "(load \"stdlib.vorl.md\")" })
        core.erase(core.find(load), load.size());
    MUST(document::run_source(*evaluator, "vorl.vorl.md", core, [](evaluator::Evaluator&, Value) -> Result<void> { return {}; }));
    return evaluator;
}

std::string outcome(evaluator::Evaluator& evaluator, std::string_view text)
{
    vorl::bootstrap_reader::Reader reader(text);
    auto value = evaluator.evaluate_bel(MUST(reader.read_one()));
    if (value.is_error())
        return "error: " + value.error().message;
    return MUST(evaluator.format_value(value.release_value()));
}

TEST(AttachLibrary, NativeEntriesAgreeWithTheDefinitions)
{
    ::unsetenv("VORL_AOT_DISABLE");
    auto evaluator = boot_library();
    auto texts = row_texts_source(evaluator->globals());
    ASSERT_TRUE(texts.ok()) << texts.error().message;
    // Only REPL rows may be missing: the REPL document defines them.
    for (auto name : texts.value().missing) {
        auto row = std::find_if(std::begin(TABLE), std::end(TABLE), [&](auto const& row) { return row.name == name; });
        EXPECT_FALSE(row->attach_always) << name;
    }

    // Few forms, each reaching a different native path: interpreting them is
    // slow under the sanitizers.
    char const* const forms[] = {
        "(append '(a b) '(c) nil '(d))",
        "(dyn d 'v (list d d))",
        "(let p (list 'a 'b) (do (set (car p) 'z) p))",
        "(after (list 'a) 'b)",
        "(list (string \"ab\") (literal \\a) (variable 'x))",
        "(a . b)",
    };
    std::vector<std::string> interpreted;
    for (auto const* form : forms)
        interpreted.push_back(outcome(*evaluator, form));

    ASSERT_FALSE(attach_rows(*evaluator, true, TABLE, texts.value().rows));
    ASSERT_TRUE(attach_rows(*evaluator, false, TABLE, texts.value().rows));
    auto const& ev = evaluator->globals().find("ev")->as_closure();
    ASSERT_NE(ev.native_entry, nullptr);
    EXPECT_TRUE(ev.body.as_pair().is_library_cell());
    for (size_t index = 0; index < std::size(forms); ++index)
        EXPECT_EQ(outcome(*evaluator, forms[index]), interpreted[index]) << forms[index];
    // The entries were current all along.
    EXPECT_EQ(ev.native_stamp.bindings, evaluator->globals().generation());
    EXPECT_EQ(ev.native_stamp.library_mutations, evaluator->library_mutations());

    // A store into library data, even of the same value, switches them off;
    // the definitions then answer alone, and alike.
    uint64_t mutations = evaluator->library_mutations();
    EXPECT_EQ(outcome(*evaluator, "(do (xar (cdr (get 'no globe)) 'lit) t)"), "t");
    EXPECT_GT(evaluator->library_mutations(), mutations);
    for (size_t index = 0; index < 1; ++index)
        EXPECT_EQ(outcome(*evaluator, forms[index]), interpreted[index]) << forms[index];
}

} // namespace
} // namespace vorl
