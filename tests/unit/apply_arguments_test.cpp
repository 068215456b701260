// A generated corpus of accelerated library functions given argument lists
// that do not fit their parameters: applied with an atom for a tail, with a
// dotted tail, with a cyclic list, called with one argument too few and one
// too many, and applied to an atom from inside a function that catches the
// error. Each form runs with the compiled library and in an evaluator
// restored with VORL_AOT_DISABLE, which must give the same value or error
// text and write the same bytes: a host path that cannot bind such a list
// declines, and the definition raises Bel's error.
//
// The functions are those the accelerated names serve and those the
// compiled-function table has an entry for, as far as globe binds them to
// Bel closures; their parameter lists are read from those closures.
#include "twins.h"

#include "compiled/table.h"
#include "evaluator/accelerated.h"

#include <map>
#include <set>

namespace vorl {
namespace {

using testing_support::fresh_library;
using testing_support::Twins;

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t EVERY = 8;
#else
constexpr size_t EVERY = 1;
#endif

// What the corpus needs of a parameter list: its elements, those before the
// first optional one, and whether a variable takes the rest.
struct Arity {
    size_t elements { 0 };
    size_t required { 0 };
    bool rest { false };
};

Arity arity_of(Value const& parameters)
{
    Arity arity;
    bool optional = false;
    Value const* cell = &parameters;
    for (; cell->is_pair(); cell = &cell->cdr()) {
        Value const& element = cell->car();
        optional = optional || (element.is_pair() && element.car().is_symbol("o"));
        ++arity.elements;
        arity.required += !optional;
    }
    arity.rest = !cell->is_nil();
    return arity;
}

// The Bel closures globe binds to the accelerated names and the table's
// names, with their parameter lists.
std::map<std::string, Arity> accelerated_functions(evaluator::Evaluator& evaluator)
{
    std::set<std::string> names;
    for (auto const& row : evaluator::accelerated::rows()) {
        if (row.uses != 0)
            names.insert(std::string(row.name));
    }
    for (auto const& row : compiled::TABLE) {
        if (row.entry)
            names.insert(std::string(row.name));
    }
    std::map<std::string, Arity> found;
    for (Value rest = *evaluator.globals().find("globe"); rest.is_pair(); rest = rest.cdr()) {
        Value const& cell = rest.car();
        if (!cell.is_pair() || !cell.car().is_symbol())
            continue;
        std::string name(cell.car().symbol_text());
        Value const& bound = cell.cdr();
        // (lit clo ENV PARMS BODY)
        if (!names.contains(name) || found.contains(name) || !bound.is_pair() || !bound.car().is_symbol("lit")
            || !bound.cdr().is_pair() || !bound.cdr().car().is_symbol("clo"))
            continue;
        Value const& parameters = bound.cdr().cdr().cdr().car();
        found.emplace(name, arity_of(parameters));
    }
    return found;
}

// The argument expressions, taken in turn.
std::string arguments(size_t count)
{
    static char const* const pool[] = { "'(a b)", "no", "'q", "2" };
    std::string text;
    for (size_t index = 0; index < count; ++index)
        text.append(" ").append(pool[index % std::size(pool)]);
    return text;
}

std::vector<std::string> corpus_of(std::string const& name, Arity const& arity)
{
    std::vector<std::string> forms;
    forms.push_back("(apply " + name + " 'z)");
    // A dotted tail after one argument, after the required ones, after all
    // of them and, for a list with a rest variable, after one more.
    std::set<size_t> dotted { 1, arity.required, arity.elements, arity.elements + arity.rest };
    for (size_t count : dotted) {
        if (count > 0)
            forms.push_back("(apply " + name + arguments(count - 1) + " '(q . z))");
    }
    if (arity.required > 0) {
        forms.push_back("(" + name + arguments(arity.required - 1) + ")");
        forms.push_back("(apply " + name + arguments(arity.required - 1) + " nil)");
    }
    if (!arity.rest) {
        forms.push_back("(" + name + arguments(arity.elements + 1) + ")");
        forms.push_back("(apply " + name + arguments(arity.elements) + " '(q))");
        forms.push_back("(let x (list 'q) (xdr x x) (apply " + name + " x))");
    }
    forms.push_back("((fn (f) (apply f 'z)) " + name + ")");
    return forms;
}

TEST(ApplyArguments, UnfitArgumentListsAsTheDefinitionsBindThem)
{
    Twins pair;
    auto functions = accelerated_functions(pair.planned());
    // The corpus reaches the functions served by the guarded call and the
    // native entries of the table alike.
    for (char const* name : { "no", "map", "append", "+", "read", "rdc", "get", "cadr" })
        EXPECT_TRUE(functions.contains(name)) << name;
    size_t index = 0;
    for (auto const& [name, arity] : functions) {
        for (auto const& form : corpus_of(name, arity)) {
            if (index++ % EVERY == 0)
                pair.both(form);
        }
    }
}

} // namespace
} // namespace vorl
