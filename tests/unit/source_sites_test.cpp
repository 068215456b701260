#include "machine_fixture.h"

#include "eval/base/syntax.h"
#include "host/source_site.h"

using namespace vorl;
using vorl::testing_support::MachineTest;

namespace {

class SourceSitesTest : public MachineTest {
protected:
    SourceSitesTest()
    {
        // located: (f x) read from the built-in vorl.vorl.md on line 12.
        Reader reader("\n\n\n\n\n\n\n\n\n\n\n(f x)");
        reader.set_source(MUST(source::Source::bundled("vorl.vorl.md")));
        bind("located", MUST(reader.read_form()));
        bind("joined", Value::pair(eval::symbol("a"), Value()));
    }
};

} // namespace

TEST_F(SourceSitesTest, ReadsSites)
{
    EXPECT_TRUE(gives("(vorl/source 'location located)", "(\"vorl.vorl.md\" \"12\")"));
    EXPECT_TRUE(gives("(vorl/source 'location joined)", "nil"));
    EXPECT_TRUE(gives("(vorl/source 'location 'a)", "nil"));
    EXPECT_TRUE(gives("(vorl/source 'located-p located)", "t"));
    EXPECT_TRUE(gives("(vorl/source 'same-file 'a 'b)", "t"));
    EXPECT_TRUE(gives("(vorl/source 'same-file located 'b)", "nil"));
    EXPECT_TRUE(gives("(vorl/source 'same-file located (vorl/source 'copy-site '(z) located))", "t"));
}

TEST_F(SourceSitesTest, RememberSetsASiteOnce)
{
    // An empty site counts as a site although it names no source.
    EXPECT_TRUE(gives("(vorl/source 'located-p (vorl/source 'remember joined 'a))", "t"));
    EXPECT_TRUE(gives("(vorl/source 'location joined)", "nil"));
    EXPECT_TRUE(gives("(vorl/source 'location (vorl/source 'remember joined located))", "nil"));
    // copy-site leaves its argument alone and answers atoms unchanged.
    EXPECT_TRUE(gives("(vorl/source 'location (vorl/source 'copy-site joined located))", "(\"vorl.vorl.md\" \"12\")"));
    EXPECT_TRUE(gives("(vorl/source 'copy-site 'a located)", "a"));
}

TEST_F(SourceSitesTest, UnknownShapesFail)
{
    for (auto text : { "(vorl/source 'remember 'a located)", "(vorl/source 'where located)", "(vorl/source 'location located 'a 'b)",
             "(vorl/source \"location\" located)", "(vorl/source 'located-p)" })
        EXPECT_TRUE(fails(text, "invalid source metadata operation"));
}

TEST_F(SourceSitesTest, FastLibraryQueries)
{
    EXPECT_TRUE(gives("(vorl/fast-library 'data-cell joined)", "t"));
    EXPECT_TRUE(gives("(vorl/fast-library 'data-cell 'a)", "nil"));
    EXPECT_TRUE(gives("(vorl/fast-library 'find-binding 'b '((a . x) (b . y)))", "(b . y)"));
    EXPECT_TRUE(gives("(vorl/fast-library 'matches-syntax '(f (g x) \"s\") '(f (g x) \"s\"))", "t"));
    EXPECT_TRUE(gives("(vorl/fast-library 'matches-syntax '(f x) '(f y))", "nil"));
    EXPECT_TRUE(gives("(vorl/fast-library 'frobnicate 'x 'y)", "nil"));

    auto cell = global("joined");
    cell.as_pair().mark_library_cell();
    EXPECT_TRUE(gives("(vorl/fast-library 'data-cell joined)", "nil"));
}

TEST(Syntax, BudgetBoundsTheComparison)
{
    auto long_list = [] { return Value::repeated(600, eval::symbol("x")); };
    uint32_t budget = eval::base::MATCH_BUDGET;
    EXPECT_FALSE(eval::base::matches_syntax(long_list(), long_list(), budget));
    auto short_list = Value::repeated(512, eval::symbol("x"));
    budget = eval::base::MATCH_BUDGET;
    EXPECT_TRUE(eval::base::matches_syntax(short_list, Value::repeated(512, eval::symbol("x")), budget));
}

TEST(Syntax, BindingSearchStopsAtACycle)
{
    auto spine = Value::list({ Value::pair(eval::symbol("a"), eval::symbol("x")), Value::pair(eval::symbol("c"), eval::symbol("z")) });
    spine.cdr().as_pair().set_cdr(spine); // the spine loops back to its head
    EXPECT_TRUE(eval::base::binding_before_cycle(eval::symbol("b"), spine).is_nil());
    EXPECT_TRUE(eval::base::binding_before_cycle(eval::symbol("c"), spine).is_pair());
    spine.cdr().as_pair().set_cdr(Value()); // let the cycle be freed
}
