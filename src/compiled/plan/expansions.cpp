// The names a library macro's expansion evaluates where its call stands.
//
// A plan gives (let ...), (pcase ...), (nof ...) and the like the meaning of
// the library's expansion, and that expansion is code run in the caller's
// scope: the let of the library is ((fn (VAR) BODY) VALUE), and fn builds its
// closure by calling vorl/kernel-list on scope. A local or global that takes
// one of those names changes what the form does, so a planner declines then.
//
// The names are derived from the library for each call shape a planner relies
// on (macro and operand count), on its first use after an activation: the
// library's macro (its value in vorl/printer-globe) expands a call whose
// operands are fresh placeholder symbols, and every macro call found anywhere
// in the expansion, quoted data included, is expanded again the same way with
// its own operands. Every symbol met on the way, except the placeholders and
// the literals t, o and apply, is a name of the shape. Quoted data is searched
// as well because a closure's body is quoted data that runs later in the
// caller's scope extended with its parameters; taking all of it can only make
// the set larger. Whatever the expansion evaluates is a symbol of the expanded
// code, so the set holds every name it can look up where the call stands; the
// operands stand for the caller's own forms, which the planners plan
// themselves. The expanders run as the library defines them while the plans'
// guards hold, which the planners test before they ask for names; a failed
// derivation leaves the shape without names, and its planners decline.
#include "compiled/plan/planner.h"
#include "compiled/plan/shared.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"
#include "evaluator/library.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

namespace vorl::compiled::plan {

namespace {

// Bounds on one derivation: expansions, pairs visited and nesting.
constexpr size_t MOST_EXPANSIONS = 512;
constexpr size_t MOST_NODES = size_t(1) << 16;
constexpr size_t MOST_DEPTH = 256;

struct Binding {
    Value name;
    // The library's value, when the library binds the name.
    std::optional<Value> value;
};

struct Shape {
    std::vector<Value> names;
    std::vector<Binding> bindings;
};

// Shapes by "HEAD COUNT"; an absent Shape is one whose derivation failed.
struct State {
    std::map<std::string, std::optional<Shape>> shapes;
};

// The calls the planners give their library meaning: the macro and the
// operand counts they plan.
struct Planned {
    std::string_view head;
    size_t fewest;
    size_t most;
};
constexpr Planned PLANNED[] = {
    { "fn", 2, 2 },
    { "let", 3, 4 },
    { "set", 2, 2 },
    { "do", 1, 128 },
    { "nof", 2, 2 },
    { "pcase", 3, 128 },
    { "catch", 1, 128 },
};

std::string key(std::string_view head, size_t count) { return std::string(head) + " " + std::to_string(count); }

using evaluator::library::NameMap;

// The expander closure of a (lit mac CLOSURE) value.
std::optional<Value> expander(Value const& value)
{
    if (!value.is_pair() || !value.car().is_symbol("lit"))
        return std::nullopt;
    Value const& rest = value.cdr();
    if (!rest.is_pair() || !rest.car().is_symbol("mac") || !rest.cdr().is_pair())
        return std::nullopt;
    return rest.cdr().car();
}

class Derivation {
public:
    Derivation(Evaluator& evaluator, NameMap const& library, std::vector<Value> holes)
        : m_evaluator(evaluator)
        , m_library(library)
        , m_holes(std::move(holes))
    {
    }

    bool walk(Value const& form, size_t depth = 0)
    {
        if (depth > MOST_DEPTH)
            return false;
        // Along the list iteratively, into its elements recursively.
        for (Value x = form;;) {
            if (++m_nodes > MOST_NODES)
                return false;
            if (x.is_symbol()) {
                if (!is_hole(x) && !is_literal_atom(x))
                    m_names.insert(std::string(x.as_name().text()));
                return true;
            }
            if (!x.is_pair() || !m_seen.insert(x.object()).second)
                return true;
            Value const& head = x.car();
            // A number literal holds no code.
            if (head.is_symbol("lit") && x.cdr().is_pair() && x.cdr().car().is_symbol("num"))
                return true;
            if (head.is_symbol() && !is_hole(head)) {
                std::string name(head.as_name().text());
                auto bound = m_library.find(name);
                if (bound != m_library.end()) {
                    if (auto closure = expander(bound->second)) {
                        m_names.insert(name);
                        auto expansion = expand(*closure, x.cdr());
                        if (!expansion)
                            return false;
                        // Kept alive: the walk knows pairs by their addresses.
                        m_expansions_made.push_back(*expansion);
                        x = *expansion;
                        continue;
                    }
                }
            }
            if (!walk(head, depth + 1))
                return false;
            x = x.cdr();
        }
    }

    std::set<std::string> const& names() const { return m_names; }

private:
    bool is_hole(Value const& x) const
    {
        for (auto const& hole : m_holes) {
            if (value::identical(hole, x))
                return true;
        }
        return false;
    }

    // The expansion of a call with [operands] by the expander [closure];
    // none when it fails.
    std::optional<Value> expand(Value const& closure, Value const& operands)
    {
        if (++m_expansions > MOST_EXPANSIONS)
            return std::nullopt;
        std::vector<Value> call { closure };
        size_t left = MOST_NODES;
        for (Value const* rest = &operands; !rest->is_nil(); rest = &rest->cdr()) {
            if (!rest->is_pair() || --left == 0)
                return std::nullopt;
            call.push_back(Value::list({ constant(sym::quote), rest->car() }));
        }
        std::vector<Value> arguments { Value::list(std::move(call)) };
        auto expansion = m_evaluator.runtime_call("bootstrap-evaluator", std::move(arguments));
        if (expansion.is_error())
            return std::nullopt;
        return expansion.value();
    }

    Evaluator& m_evaluator;
    NameMap const& m_library;
    std::vector<Value> m_holes;
    std::unordered_set<RefCountedBase const*> m_seen;
    std::vector<Value> m_expansions_made;
    std::set<std::string> m_names;
    size_t m_nodes { 0 };
    size_t m_expansions { 0 };
};

std::optional<Shape> derive(Evaluator& evaluator, std::string_view head, size_t count)
{
    // A copy: the expanders run Bel code, which may replace the snapshot.
    NameMap const library = evaluator.library().library_map(evaluator.globals());
    if (library.empty())
        return std::nullopt;
    std::vector<Value> holes;
    for (size_t index = 1; index <= count; ++index)
        holes.push_back(value::symbol("vorl-placeholder-" + std::to_string(index)));
    Value call = Value::list(std::vector<Value>(holes), Value());
    call = Value::pair(value::symbol(head), std::move(call));
    Derivation derivation(evaluator, library, holes);
    if (!derivation.walk(call))
        return std::nullopt;
    Shape shape;
    for (auto const& name : derivation.names()) {
        Value symbol = value::symbol(name);
        shape.names.push_back(symbol);
        auto bound = library.find(name);
        shape.bindings.push_back(
            Binding { symbol, bound == library.end() ? std::nullopt : std::optional<Value>(bound->second) });
    }
    return shape;
}

// The shape's names, derived on its first use after the activation.
std::optional<Shape> const* shape_for(Evaluator& evaluator, std::string_view head, size_t count)
{
    if (!std::holds_alternative<evaluator::CompilerActive>(evaluator.compiler()))
        return nullptr;
    auto* state = static_cast<State*>(evaluator.plan_state().get());
    if (!state)
        return nullptr;
    auto planned = std::find_if(std::begin(PLANNED), std::end(PLANNED),
        [&](Planned const& entry) { return entry.head == head && entry.fewest <= count && count <= entry.most; });
    if (planned == std::end(PLANNED))
        return nullptr;
    std::string name = key(head, count);
    auto found = state->shapes.find(name);
    if (found != state->shapes.end())
        return &found->second;
    auto shape = derive(evaluator, head, count);
    // The Bel code of the expanders leaves the state in place, but look again.
    state = static_cast<State*>(evaluator.plan_state().get());
    if (!state)
        return nullptr;
    return &state->shapes.insert_or_assign(name, std::move(shape)).first->second;
}

} // namespace

void reset_expansion_names(Evaluator& evaluator) { evaluator.plan_state() = std::make_shared<State>(); }

std::optional<std::vector<Value>> public_plan_derive_expansion_names(
    Evaluator& evaluator, std::string_view head, size_t count)
{
    auto shape = derive(evaluator, head, count);
    if (!shape)
        return std::nullopt;
    return shape->names;
}

std::optional<std::vector<Value>> public_plan_expansion_names(Evaluator& evaluator, std::string_view head, size_t count)
{
    auto const* shape = shape_for(evaluator, head, count);
    if (!shape || !*shape)
        return std::nullopt;
    return (*shape)->names;
}

Result<Value> public_plan_expansion_holds(
    Evaluator& evaluator, std::string_view head, Value const& operands, Value const& locals, Value const& ctx)
{
    size_t count = 0;
    for (Value const* rest = &operands; !rest->is_nil(); rest = &rest->cdr()) {
        if (!rest->is_pair())
            return Value();
        ++count;
    }
    auto const* shape = shape_for(evaluator, head, count);
    if (!shape || !*shape)
        return Value();
    for (Value const& name : (*shape)->names) {
        if (!TRY(public_plan_member(name, locals)).is_nil())
            return Value();
    }
    Value globe = TRY(context_globe(ctx));
    for (auto const& binding : (*shape)->bindings) {
        auto cell = evaluator.public_cell(binding.name, globe);
        if (!cell)
            return Value();
        if (!binding.value) {
            if (!cell->is_nil())
                return Value();
        } else if (cell->is_nil() || !value::identical(TRY(cdr(*cell)), *binding.value)) {
            return Value();
        }
    }
    return constant(sym::t);
}

} // namespace vorl::compiled::plan
