/*
 * Checks the source metadata that Bel code can query and the fast library helpers beside it. The
 * fixture binds one pair that carries a source site and one that has none, and the machine tests
 * evaluate Bel expressions on them and compare the printed result. The last tests call the C++
 * comparison and binding search directly, to reach their limits on long and cyclic lists.
 */
#include "machine_fixture.h"

#include "value/syntax.h"
#include "os/source_site.h"

using namespace vorl;
using vorl::testing_support::MachineTest;

namespace {

class SourceSitesTest : public MachineTest {
protected:
    SourceSitesTest()
    {
        // located: (f x) read from the built-in vorl.vorl.md on line 12.
        vorl::bootstrap_reader::Reader reader("\n\n\n\n\n\n\n\n\n\n\n(f x)");
        // The source is set before the form is read, so that the site recorded for the form can
        // name it.
        reader.set_source(MUST(os::source::Source::bundled("vorl.vorl.md")));
        bind("located", MUST(reader.read_form()));
        // This pair is built directly instead of by the reader, so it starts without a site.
        bind("joined", Value::pair(value::symbol("a"), Value()));
    }
};

} // namespace

TEST_F(SourceSitesTest, ReadsSites)
{
    EXPECT_TRUE(gives("(vorl/source 'location located)", "(\"vorl.vorl.md\" \"12\")"));
    EXPECT_TRUE(gives("(vorl/source 'location joined)", "nil"));
    EXPECT_TRUE(gives("(vorl/source 'location 'a)", "nil"));
    EXPECT_TRUE(gives("(vorl/source 'located-p located)", "t"));
    // Two values without a source count as being in the same file; one with and one without do
    // not.
    EXPECT_TRUE(gives("(vorl/source 'same-file 'a 'b)", "t"));
    EXPECT_TRUE(gives("(vorl/source 'same-file located 'b)", "nil"));
    EXPECT_TRUE(gives("(vorl/source 'same-file located (vorl/source 'copy-site '(z) located))", "t"));
}

// The expressions build on each other: the first gives joined an empty site, and the later attempt
// to remember a real one must leave that in place.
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

// In order: an atom that cannot hold a site, an unknown operation, too many arguments, a string in
// place of the operation symbol, and a missing argument.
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
    // An unknown query answers nil here, where vorl/source would fail.
    EXPECT_TRUE(gives("(vorl/fast-library 'frobnicate 'x 'y)", "nil"));

    auto cell = global("joined");
    // The mark is set on the very cell that the global names, so the same query now gives the
    // other answer.
    cell.as_pair().mark_library_cell();
    EXPECT_TRUE(gives("(vorl/fast-library 'data-cell joined)", "nil"));
}

TEST(Syntax, BudgetBoundsTheComparison)
{
    auto long_list = [] { return Value::repeated(600, value::symbol("x")); };
    uint32_t budget = value::MATCH_BUDGET;
    // The lists are equal but 600 items long, which is more than the budget allows. False
    // therefore means not shown to be equal, and callers cannot read it as different.
    EXPECT_FALSE(value::matches_syntax(long_list(), long_list(), budget));
    auto short_list = Value::repeated(512, value::symbol("x"));
    // The first comparison may have used up the budget, so it is filled again.
    budget = value::MATCH_BUDGET;
    EXPECT_TRUE(value::matches_syntax(short_list, Value::repeated(512, value::symbol("x")), budget));
}

TEST(Syntax, BindingSearchStopsAtACycle)
{
    auto spine = Value::list({ Value::pair(value::symbol("a"), value::symbol("x")), Value::pair(value::symbol("c"), value::symbol("z")) });
    spine.cdr().as_pair().set_cdr(spine); // the spine loops back to its head
    // No entry has the key b, so the search passes a and c, comes back to the head and has to stop
    // there with nil.
    EXPECT_TRUE(value::binding_before_cycle(value::symbol("b"), spine).is_nil());
    EXPECT_TRUE(value::binding_before_cycle(value::symbol("c"), spine).is_pair());
    spine.cdr().as_pair().set_cdr(Value()); // let the cycle be freed
}
