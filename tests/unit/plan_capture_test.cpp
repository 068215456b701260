// A generated corpus that changes the meaning of what the plans rely on. For
// each planned shape, and each name that the library's expansion of its macro
// evaluates (derived as the planners derive it) or that the definition of its
// library function reaches (read from the library's definitions), the form
// runs with that name bound as a local around it, after a global
// redefinition of that name, and with lit, o and t as its parameters; each
// run both planned and in an evaluator restored with VORL_AOT_DISABLE, which
// must give the same value or error text and write the same bytes. The names
// the expansions only mention (quoted data, dyn's variables, special forms,
// a closure's own parameters) are bound and redefined the same way, and the
// form must keep its plan then.
//
// VORL_PLAN_CORPUS_EVERY=N runs every Nth row only (sanitizer builds run
// every 8th by default).
#include "twins.h"

#include <cstdlib>
#include <set>

namespace vorl {
namespace {

using testing_support::fresh_library;
using testing_support::Twins;

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t DEFAULT_EVERY = 8;
#else
constexpr size_t DEFAULT_EVERY = 1;
#endif

size_t every()
{
    char const* text = std::getenv("VORL_PLAN_CORPUS_EVERY");
    size_t n = text ? size_t(std::strtoul(text, nullptr, 10)) : DEFAULT_EVERY;
    return n == 0 ? 1 : n;
}


// A planned shape: a form the untouched library plans, the macro calls
// (head and operand count) whose expansions it stands for, the library
// functions it calls, and its parameter list, written y and z, when it has one.
struct Shape {
    char const* form;
    std::vector<std::pair<char const*, size_t>> macros;
    std::vector<char const*> functions;
    bool top_level_only { false };
    // Interpreted runs of this form are slow: only every STEP-th name.
    size_t step { 1 };
};

std::vector<Shape> const& shapes()
{
    static std::vector<Shape> const all = {
        { "(let y 'p (car (list y)))", { { "let", 3 } }, { "car", "list" } },
        { "(let (y z) '(p q) (join z y))", { { "let", 3 } }, { "join" } },
        { "(let y (list 'p 'q) (set (car y) 'r) y)", { { "let", 4 }, { "set", 2 } }, { "list", "car" } },
        { "(map (fn (y) (car y)) '((p)))", { { "fn", 2 } }, { "map", "car" } },
        { "(map car '((p) (q)))", {}, { "map", "car" } },
        { "(find (fn (y) (id y 'q)) '(p q))", { { "fn", 2 } }, { "find", "id" } },
        { "(do (car '(p)) t)", { { "do", 2 } }, { "car" } },
        { "(pcase 'p symbol 's char 'c 'o)", { { "pcase", 6 } }, { "symbol", "char" } },
        { "(pcase 5 number 'n 'o)", { { "pcase", 4 } }, { "number" } },
        { "(nof 2 'p)", { { "nof", 2 } }, {}, false, 8 },
        { "(= (car '(p)) 'p)", {}, { "=", "car" } },
        { "(append '(p) '(q))", {}, { "append" } },
        { "(cons 'p '(q))", {}, { "cons" } },
        { "(list 'p 'q)", {}, { "list" } },
        { "(get 'p '((p . 1)))", {}, { "get" } },
        { "(sort < '(2 1))", {}, { "sort", "<" } },
        { "(+ 1/2 1/3)", {}, { "+" } },
        { "(read (list \"(p q)\"))", {}, { "read", "list" } },
        { "(ccc (fn (k) (do (k 'p))))", { { "fn", 2 }, { "do", 1 } }, { "ccc" }, true },
        { "(catch (throw 'p) 'q)", { { "catch", 2 } }, { "catch" }, true },
        { "(apply or '(nil p))", {}, { "or" }, true },
    };
    return all;
}

// Every symbol of [value], quoted or not.
void symbols_of(Value const& value, std::set<std::string>& out, size_t depth = 0)
{
    for (Value x = value; depth < 64; x = x.cdr()) {
        if (x.is_symbol())
            out.insert(std::string(x.symbol_text()));
        if (!x.is_pair())
            return;
        symbols_of(x.car(), out, depth + 1);
    }
}

// The globals the library's definitions of [names] reach, following each
// definition's symbols that the library binds, at most [most] of them.
std::set<std::string> reached(evaluator::Evaluator& evaluator, std::vector<char const*> const& names, size_t most)
{
    std::map<std::string, Value> library;
    for (Value rest = *evaluator.globals().find("vorl/printer-globe"); rest.is_pair(); rest = rest.cdr()) {
        if (rest.car().is_pair() && rest.car().car().is_symbol())
            library.try_emplace(std::string(rest.car().car().symbol_text()), rest.car().cdr());
    }
    std::set<std::string> found;
    std::vector<std::string> queue(names.begin(), names.end());
    while (!queue.empty() && found.size() < most) {
        std::string name = queue.back();
        queue.pop_back();
        auto bound = library.find(name);
        if (bound == library.end() || !found.insert(name).second)
            continue;
        std::set<std::string> mentioned;
        symbols_of(bound->second, mentioned);
        for (auto const& next : mentioned)
            queue.push_back(next);
    }
    return found;
}

std::set<std::string> expansion_names(evaluator::Evaluator& evaluator, Shape const& shape)
{
    std::set<std::string> names;
    for (auto const& [head, count] : shape.macros) {
        auto derived = compiled::plan::public_plan_expansion_names(evaluator, head, count);
        EXPECT_TRUE(derived) << head << " " << count;
        if (derived) {
            for (auto const& name : *derived)
                names.insert(std::string(name.symbol_text()));
        }
    }
    return names;
}

// The symbols the expansions of [shape] mention that they do not evaluate.
std::set<std::string> mentioned_only(evaluator::Evaluator& evaluator, Shape const& shape)
{
    auto evaluated = expansion_names(evaluator, shape);
    std::set<std::string> names;
    for (auto const& [head, count] : shape.macros) {
        auto mentioned = compiled::plan::public_plan_derive_expansion_names(evaluator, head, count, true);
        EXPECT_TRUE(mentioned) << head << " " << count;
        if (!mentioned)
            continue;
        for (auto const& name : *mentioned) {
            std::string text(name.symbol_text());
            if (!evaluated.contains(text))
                names.insert(text);
        }
    }
    return names;
}

// Whether the planned evaluator of [pair] plans [form] (read there).
bool plans(Twins& pair, Twins::Forms const& form) { return pair.planned().plan_for(form.planned).has_value(); }

// Rows are numbered across the whole test so that a sample takes every Nth.
struct Sampler {
    size_t every { ::vorl::every() };
    size_t index { 0 };
    bool take() { return index++ % every == 0; }
    // A sampled row of [shape] run interpreted as well; a sample leaves out
    // the shapes whose interpreted runs are slow.
    bool take(Shape const& shape) { return take() && (every == 1 || shape.step == 1); }
};

// For each sampled name, in fresh evaluators: the forms read, the name set
// globally to [value], then each form run both ways.
void redefine_each(std::map<std::string, std::vector<char const*>> const& by_name, std::string const& value)
{
    Sampler sample;
    for (auto const& [name, forms] : by_name) {
        if (!sample.take())
            continue;
        SCOPED_TRACE(name);
        Twins pair;
        auto change = pair.read("(set " + name + " " + value + ")");
        std::vector<Twins::Forms> read;
        for (char const* form : forms)
            read.push_back(pair.read(form));
        pair.both(change);
        for (auto const& form : read)
            pair.both(form);
    }
}

// A local named when loops the interpreted nof for ever.
bool skipped(std::string const& name, Shape const& shape) { return name == "when" && shape.step > 1; }

// The expansion names of [shape] this run takes: every STEP-th.
std::vector<std::string> sampled_names(evaluator::Evaluator& evaluator, Shape const& shape)
{
    std::vector<std::string> names;
    size_t index = 0;
    for (auto const& name : expansion_names(evaluator, shape)) {
        if (index++ % shape.step == 0 && !skipped(name, shape))
            names.push_back(name);
    }
    return names;
}

TEST(PlanCapture, ExpansionNamesAsLocals)
{
    Twins pair;
    Sampler sample;
    for (auto const& shape : shapes()) {
        if (shape.top_level_only)
            continue;
        EXPECT_TRUE(pair.planned().plan_for(MUST(document::read_one(pair.planned(), shape.form)))) << shape.form;
        for (auto const& name : sampled_names(pair.planned(), shape)) {
            if (sample.take())
                pair.both("(let " + name + " 'v " + shape.form + ")");
            if (sample.take())
                pair.both("(map (fn (" + name + ") " + shape.form + ") '(v))");
        }
    }
}

TEST(PlanCapture, ExpansionNamesRedefined)
{
    // One pair of evaluators per name, each running every shape that relies
    // on that name after the name is bound to a symbol.
    std::map<std::string, std::vector<char const*>> by_name;
    {
        auto library = fresh_library();
        for (auto const& shape : shapes()) {
            for (auto const& name : sampled_names(*library, shape))
                by_name[name].push_back(shape.form);
        }
    }
    redefine_each(by_name, "'v");
}

// The names only mentioned keep the plan as locals, each alone wherever a
// local of that name keeps the plan of a form without macros, and all of
// those together, planned as interpreted.
TEST(PlanCapture, MentionedNamesAsLocals)
{
    Twins pair;
    Sampler sample;
    for (auto const& shape : shapes()) {
        if (shape.top_level_only)
            continue;
        auto names = mentioned_only(pair.planned(), shape);
        if (names.empty())
            continue;
        std::string form = shape.form;
        std::string closing;
        for (auto const& name : names) {
            SCOPED_TRACE(name);
            bool kept = plans(pair, pair.read("(let " + name + " 'v 'p)"));
            EXPECT_EQ(plans(pair, pair.read("(let " + name + " 'v " + shape.form + ")")), kept);
            if (kept) {
                form = "(let " + name + " 'v " + form;
                closing += ")";
            }
        }
        auto all = pair.read(form + closing);
        EXPECT_TRUE(plans(pair, all)) << all.text;
        if (sample.take(shape))
            pair.both(all);
    }
}

// The names only mentioned keep the plan when a program binds them, each
// alone, and all together planned as interpreted.
TEST(PlanCapture, MentionedNamesRedefined)
{
    std::set<std::string> names;
    std::vector<Shape const*> affected;
    {
        auto library = fresh_library();
        for (auto const& shape : shapes()) {
            auto mentioned = mentioned_only(*library, shape);
            names.insert(mentioned.begin(), mentioned.end());
            if (!mentioned.empty())
                affected.push_back(&shape);
        }
    }
    std::string change = "(set";
    Sampler sample;
    for (auto const& name : names) {
        change += " " + name + " 'v";
        if (!sample.take())
            continue;
        SCOPED_TRACE(name);
        auto planned = fresh_library();
        MUST(planned->evaluate_bel(MUST(document::read_one(*planned, "(set " + name + " 'v)"))));
        for (auto const* shape : affected)
            EXPECT_TRUE(planned->plan_for(MUST(document::read_one(*planned, shape->form)))) << shape->form;
    }
    Twins pair;
    auto changed = pair.read(change + ")");
    std::vector<Twins::Forms> forms;
    for (auto const* shape : affected)
        forms.push_back(pair.read(shape->form));
    pair.both(changed);
    for (size_t index = 0; index < forms.size(); ++index) {
        EXPECT_TRUE(plans(pair, forms[index])) << forms[index].text;
        if (sample.take(*affected[index]))
            pair.both(forms[index]);
    }
}

TEST(PlanCapture, ReachedGlobalsRedefined)
{
    std::map<std::string, std::vector<char const*>> by_name;
    {
        auto library = fresh_library();
        for (auto const& shape : shapes()) {
            for (auto const& name : reached(*library, shape.functions, 8))
                by_name[name].push_back(shape.form);
        }
    }
    redefine_each(by_name, "(fn args 'v)");
}

TEST(PlanCapture, LiteralParameterNames)
{
    // The shapes with a parameter list, y and z standing for its names.
    Twins pair;
    Sampler sample;
    for (char const* literal : { "lit", "o", "t" }) {
        for (auto const& shape : shapes()) {
            std::string form = shape.form;
            bool bound = false;
            for (char const* binder : { "(let y", "(let (y", "(fn (y" }) {
                auto at = form.find(binder);
                if (at != std::string::npos)
                    bound = true;
            }
            if (bound && sample.take()) {
                std::string replaced;
                for (char c : form)
                    replaced += c == 'y' ? std::string(literal) : std::string(1, c);
                pair.both(replaced);
            }
            if (!shape.top_level_only && sample.take())
                pair.both("(map (fn (" + std::string(literal) + ") " + shape.form + ") '(v))");
        }
    }
}

} // namespace
} // namespace vorl
