// The names a library macro's expansion evaluates where its call stands.
//
// A plan gives (let ...), (pcase ...), (nof ...) and the like the meaning of
// the library's expansion, and that expansion is code run in the caller's
// scope: the let of the library is ((fn (VAR) BODY) VALUE), and fn builds its
// closure by calling vorl/kernel-list on scope. A local or global that takes
// one of those names changes what the form does, so a planner declines then.
//
// The names are derived from the library for each call shape a planner relies
// on (macro and operand count): the library's macro (its value in
// vorl/printer-globe) expands a call whose operands are fresh placeholder
// symbols, and the expansion is read as the evaluator reads code. A symbol it
// evaluates is a name, and so is each macro head it meets, whose call is
// expanded the same way with its own operands. Special forms (the evaluator's
// table forms) are not looked up: quote's operand is data, dyn binds its
// variable without reading it, and the other forms evaluate their operands. A
// quoted or lit datum is never evaluated, unless it holds a closure or macro
// literal, whose symbols all count. A call of the library's fn is where quoted
// data becomes code: its expansion quotes the parameter list and the body next
// to scope, and the closure runs that body later in the caller's scope
// extended with the parameters. The body is read as code with the parameters
// bound; a name they bind is no name of the shape inside that closure, though
// it is outside it. Should an expansion evaluate scope anywhere else, code
// quoted next to it could run in the caller's scope, and the shape takes every
// symbol its expansions mention instead, quoted data included.
//
// The placeholders stand for the caller's own forms, which the planners plan
// themselves, with whatever the expansion binds around them bound: only catch
// binds a name there (throw, with dyn), and its planner binds it; a test keeps
// that so. They stand for every call of that operand count as long as no
// planned macro, nor one its expansion calls, branches on the shape of its
// operands, which a test checks. A macro call inside an expansion whose
// operands are placeholders or variables made by uvar has the names of its
// own shape, derived once.
//
// The image builder derives the names of every planned shape once the library
// is complete and binds them to the host global vorl/expansion-names: for each
// macro, a list whose Nth element holds the names of its call with N operands
// (nil for a count no planner relies on) and whose last element holds them for
// every count past it as well; identical lists are shared. The sets hold as
// long as the library does, which the guard tests: every macro head expanded
// is a name, so a program that rebinds one of them makes the planners decline.
// An activation reads that global, and a shape's names and their library
// bindings are taken from it on its first use. An image without it gives no
// shape names, and the planners decline.
#include "compiled/plan/planner.h"
#include "compiled/plan/shared.h"
#include "support/messages.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"
#include "evaluator/global_bindings.h"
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

constexpr std::string_view STORED_NAMES = "vorl/expansion-names";

struct Binding {
    Value name;
    // The library's value, when the library binds the name.
    std::optional<Value> value;
};

struct Shape {
    std::vector<Value> names;
    std::vector<Binding> bindings;
};

// The names stored in the image, and the shapes read from them by
// "HEAD COUNT"; an absent Shape is one without names.
struct State {
    Value stored;
    std::map<std::string, std::optional<Shape>> shapes;
};

constexpr PlannedShape PLANNED[] = {
    { "fn", 2, 2 },
    { "let", 3, 4 },
    { "set", 2, 2 },
    { "do", 1, 128 },
    { "nof", 2, 2 },
    { "pcase", 3, 128 },
    { "catch", 1, 128 },
};

bool planned(std::string_view head, size_t count)
{
    return std::any_of(std::begin(PLANNED), std::end(PLANNED),
        [&](PlannedShape const& entry) { return entry.head == head && entry.fewest <= count && count <= entry.most; });
}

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

// A (lit clo ...) or (lit mac ...) list.
bool is_closure_literal(Value const& x)
{
    return x.is_pair() && x.car().is_symbol("lit") && x.cdr().is_pair()
        && (x.cdr().car().is_symbol("clo") || x.cdr().car().is_symbol("mac"));
}

// A proper list of characters: a string, which evaluates to itself.
bool is_string(Value const& x)
{
    Value const* rest = &x;
    for (; rest->is_pair(); rest = &rest->cdr()) {
        if (!rest->car().is_character())
            return false;
    }
    return rest->is_nil();
}

// Whether [x] is one of [objects], by identity.
bool is_one_of(Value const& x, std::vector<Value> const& objects)
{
    return std::any_of(objects.begin(), objects.end(), [&](Value const& o) { return value::identical(o, x); });
}

// Whether [list] is one of [objects] or a list with one of them as an element.
bool holds_any(Value const& list, std::vector<Value> const& objects)
{
    if (is_one_of(list, objects))
        return true;
    size_t left = MOST_NODES;
    for (Value const* rest = &list; rest->is_pair() && --left; rest = &rest->cdr()) {
        if (is_one_of(rest->car(), objects))
            return true;
    }
    return false;
}

// The names a call's expansion evaluates, or, Mentioned, every symbol it
// mentions.
enum class Reading {
    Evaluated,
    Mentioned,
};

// What the reading of one shape found.
struct Derived {
    std::set<std::string> names;
    bool scope_escapes;
    // For each placeholder, the names the expansion binds around it, as
    // parameters or with dyn.
    std::vector<std::set<std::string>> binders;
};

// Shapes read before, by "HEAD COUNT". A macro call met in an expansion
// whose operands are distinct placeholders or variables made by uvar has the
// names of its shape: those operands are read as the caller's forms are,
// never as names, and the parameters of the closures around the call can only
// take names away.
using Memo = std::map<std::string, Derived>;

std::optional<Derived> derive_shape(
    Evaluator& evaluator, NameMap const& library, std::string_view head, size_t count, Memo& memo);

class Derivation {
public:
    Derivation(Evaluator& evaluator, NameMap const& library, std::vector<Value> holes, Reading reading, Memo* memo)
        : m_evaluator(evaluator)
        , m_library(library)
        , m_holes(std::move(holes))
        , m_reading(reading)
        , m_memo(memo)
    {
        if (Value const* forms = evaluator.globals().find("forms")) {
            size_t left = MOST_NODES;
            for (Value const* rest = forms; rest->is_pair() && --left; rest = &rest->cdr()) {
                if (rest->car().is_pair() && rest->car().car().is_symbol())
                    m_special.insert(std::string(rest->car().car().symbol_text()));
            }
        }
    }

    // Reads the call [form] of a planned macro.
    bool read(Value const& form) { return m_reading == Reading::Evaluated ? code(form, 0, false) : mentioned(form, 0); }

    std::set<std::string> const& names() const { return m_names; }

    // Whether the expansion evaluates scope other than to make a closure.
    bool scope_escapes() const { return m_scope_escapes; }

    std::vector<std::set<std::string>> const& binders() const { return m_binders; }

private:
    bool is_hole(Value const& x) const { return is_one_of(x, m_holes); }

    bool is_bound(Value const& x) const { return is_one_of(x, m_bound); }

    // A variable made by uvar: (VMARK), a literal.
    bool made_by_uvar(Value const& x) const { return x.is_pair() && m_vmark && value::identical(x.car(), *m_vmark); }

    bool count_node() { return ++m_nodes <= MOST_NODES; }

    std::optional<size_t> hole_index(Value const& x) const
    {
        for (size_t index = 0; index < m_holes.size(); ++index) {
            if (value::identical(m_holes[index], x))
                return index;
        }
        return std::nullopt;
    }

    // The caller's form [hole] is read here, inside [inner] as well: the
    // names bound around it are its binders.
    void note_binders(size_t hole, std::set<std::string> const& inner)
    {
        auto& binders = m_binders[hole];
        binders.insert(inner.begin(), inner.end());
        for (auto const* names : { &m_bound, &m_dynamic }) {
            for (Value const& name : *names) {
                if (!is_hole(name))
                    binders.insert(std::string(name.symbol_text()));
            }
        }
    }

    // The library's macro [head] names, when it names one the expansion
    // does not bind itself.
    std::optional<Value> library_macro(Value const& head) const
    {
        if (!head.is_symbol() || is_hole(head) || is_bound(head))
            return std::nullopt;
        auto bound = m_library.find(head.symbol_text());
        if (bound == m_library.end())
            return std::nullopt;
        return expander(bound->second);
    }

    // The expansion of [call] by the expander [closure]; none when it fails.
    std::optional<Value> expand(Value const& closure, Value const& call)
    {
        if (++m_expansions > MOST_EXPANSIONS)
            return std::nullopt;
        std::vector<Value> parts { closure };
        size_t left = MOST_NODES;
        for (Value const* rest = &call.cdr(); !rest->is_nil(); rest = &rest->cdr()) {
            if (!rest->is_pair() || --left == 0)
                return std::nullopt;
            parts.push_back(Value::list({ constant(sym::quote), rest->car() }));
        }
        std::vector<Value> arguments { Value::list(std::move(parts)) };
        auto expansion = m_evaluator.runtime_call("bootstrap-evaluator", std::move(arguments));
        if (expansion.is_error())
            return std::nullopt;
        // Kept alive: walks may know pairs by their addresses.
        m_expansions_made.push_back(expansion.value());
        return expansion.value();
    }

    // [form] evaluated; with [memoized], a macro call of placeholders and
    // uvar variables takes the names of its shape.
    bool code(Value const& form, size_t depth, bool memoized = true)
    {
        if (depth > MOST_DEPTH || !count_node())
            return false;
        if (form.is_symbol()) {
            if (auto hole = hole_index(form)) {
                note_binders(*hole, {});
                return true;
            }
            if (is_literal_atom(form) || is_bound(form))
                return true;
            if (form.is_symbol("scope"))
                m_scope_escapes = true;
            m_names.insert(std::string(form.symbol_text()));
            return true;
        }
        if (!form.is_pair() || is_string(form))
            return true;
        if (made_by_uvar(form))
            return true;
        Value const& head = form.car();
        if (head.is_symbol("lit"))
            return datum(form, depth);
        if (head.is_symbol() && m_special.contains(std::string(head.symbol_text())))
            return special(form, depth);
        if (auto closure = library_macro(head)) {
            m_names.insert(std::string(head.symbol_text()));
            if (auto count = opaque_operands(form.cdr()); count && memoized && m_memo) {
                auto derived = derive_shape(m_evaluator, m_library, head.symbol_text(), *count, *m_memo);
                if (!derived)
                    return false;
                m_names.insert(derived->names.begin(), derived->names.end());
                m_scope_escapes = m_scope_escapes || derived->scope_escapes;
                size_t index = 0;
                for (Value const* rest = &form.cdr(); rest->is_pair(); rest = &rest->cdr(), ++index) {
                    if (auto hole = hole_index(rest->car()))
                        note_binders(*hole, derived->binders[index]);
                }
                return true;
            }
            auto expansion = expand(*closure, form);
            if (!expansion)
                return false;
            if (head.is_symbol("fn"))
                return closure_maker(form, *expansion, depth + 1);
            return code(*expansion, depth + 1);
        }
        return operands(form, depth);
    }

    // The number of [operands] when they are distinct placeholders or
    // variables made by uvar.
    std::optional<size_t> opaque_operands(Value const& operands) const
    {
        std::vector<Value> seen;
        Value const* rest = &operands;
        for (; rest->is_pair(); rest = &rest->cdr()) {
            Value const& x = rest->car();
            if (!(is_hole(x) || made_by_uvar(x)) || seen.size() == MOST_DEPTH || is_one_of(x, seen))
                return std::nullopt;
            seen.push_back(x);
        }
        if (!rest->is_nil())
            return std::nullopt;
        return seen.size();
    }

    // Each element of the list [forms] evaluated.
    bool operands(Value const& forms, size_t depth)
    {
        for (Value const* rest = &forms; rest->is_pair(); rest = &rest->cdr()) {
            if (!code(rest->car(), depth + 1))
                return false;
        }
        return true;
    }

    bool special(Value const& form, size_t depth)
    {
        Value const& head = form.car();
        if (head.is_symbol("quote")) {
            for (Value const* rest = &form.cdr(); rest->is_pair(); rest = &rest->cdr()) {
                if (!datum(rest->car(), depth + 1))
                    return false;
            }
            return true;
        }
        // (dyn VARIABLE VALUE BODY) binds its variable without reading it.
        if (head.is_symbol("dyn") && form.cdr().is_pair() && form.cdr().car().is_symbol()) {
            m_dynamic.push_back(form.cdr().car());
            bool read = operands(form.cdr().cdr(), depth);
            m_dynamic.pop_back();
            return read;
        }
        return operands(form.cdr(), depth);
    }

    // The quoted or literal [x]: nothing, unless it holds a closure or macro
    // literal, which may run later.
    bool datum(Value const& x, size_t depth)
    {
        bool holds = false;
        size_t left = MOST_NODES;
        std::vector<Value const*> work { &x };
        while (!work.empty() && !holds) {
            Value const& item = *work.back();
            work.pop_back();
            if (!item.is_pair())
                continue;
            if (--left == 0)
                return false;
            holds = is_closure_literal(item) || item.is_closure();
            work.push_back(&item.cdr());
            work.push_back(&item.car());
        }
        return !holds || mentioned(x, depth);
    }

    // The expansion of [call], a call of the library's fn: (K 'lit 'clo scope
    // 'PARAMETERS 'BODY) or any call that quotes its parameter list and its
    // body forms. The quoted datum that is the parameter list binds; the
    // others that hold body forms are the closure's body, read as code where
    // those parameters are bound. scope is evaluated to be captured.
    bool closure_maker(Value const& call, Value const& expansion, size_t depth)
    {
        Value const& operands = call.cdr();
        std::optional<Value> parameters;
        std::vector<Value> body_forms;
        if (operands.is_pair()) {
            parameters = operands.car();
            for (Value const* rest = &operands.cdr(); rest->is_pair(); rest = &rest->cdr())
                body_forms.push_back(rest->car());
        }
        bool taken = false;
        std::vector<Value> bodies;
        bool ok = true;
        if (parameters && expansion.is_pair()) {
            ok = code(expansion.car(), depth + 1);
            for (Value const* rest = &expansion.cdr(); ok && rest->is_pair(); rest = &rest->cdr()) {
                Value const& part = rest->car();
                if (part.is_symbol("scope")) {
                    m_names.insert("scope");
                    continue;
                }
                bool quoted = part.is_pair() && part.car().is_symbol("quote") && part.cdr().is_pair()
                    && part.cdr().cdr().is_nil();
                if (!quoted) {
                    ok = code(part, depth + 1);
                    continue;
                }
                Value const& datum = part.cdr().car();
                if (!taken && value::identical(datum, *parameters))
                    taken = true;
                else if (holds_any(datum, body_forms))
                    bodies.push_back(datum);
                else
                    ok = this->datum(datum, depth + 1);
            }
        }
        if (!ok)
            return false;
        if (!taken) {
            // Not the closure this reading knows: scope escapes with the data.
            m_scope_escapes = true;
            return code(expansion, depth);
        }
        size_t outer = m_bound.size();
        bool read = bind(*parameters, depth + 1);
        for (auto const& body : bodies) {
            if (read)
                read = code(body, depth + 1);
        }
        m_bound.resize(outer);
        return read;
    }

    // Binds the parameter list [parameters]; (t V TEST) and (o V DEFAULT)
    // evaluate their test or default where the parameters before them are
    // bound.
    bool bind(Value const& parameters, size_t depth)
    {
        if (depth > MOST_DEPTH || !count_node())
            return false;
        if (parameters.is_symbol()) {
            // A placeholder names a caller's variable: it binds no name the
            // expansion knows.
            if (!is_hole(parameters) && !is_literal_atom(parameters))
                m_bound.push_back(parameters);
            return true;
        }
        if (!parameters.is_pair() || made_by_uvar(parameters))
            return true;
        Value const& head = parameters.car();
        Value const& rest = parameters.cdr();
        if ((head.is_symbol("t") || head.is_symbol("o")) && rest.is_pair()) {
            if (!bind(rest.car(), depth + 1))
                return false;
            return operands(rest.cdr(), depth);
        }
        return bind(head, depth + 1) && bind(rest, depth + 1);
    }

    // Every symbol of [form], quoted data included, with every macro call met
    // anywhere expanded again.
    bool mentioned(Value const& form, size_t depth)
    {
        if (depth > MOST_DEPTH)
            return false;
        // Along the list iteratively, into its elements recursively.
        for (Value x = form;;) {
            if (!count_node())
                return false;
            if (x.is_symbol()) {
                if (!is_hole(x) && !is_literal_atom(x))
                    m_names.insert(std::string(x.symbol_text()));
                return true;
            }
            if (!x.is_pair() || !m_seen.insert(x.object()).second)
                return true;
            Value const& head = x.car();
            // A number literal holds no code.
            if (head.is_symbol("lit") && x.cdr().is_pair() && x.cdr().car().is_symbol("num"))
                return true;
            if (head.is_symbol() && !is_hole(head)) {
                auto bound = m_library.find(head.symbol_text());
                if (bound != m_library.end()) {
                    if (auto closure = expander(bound->second)) {
                        m_names.insert(std::string(head.symbol_text()));
                        auto expansion = expand(*closure, x);
                        if (!expansion)
                            return false;
                        x = *expansion;
                        continue;
                    }
                }
            }
            if (!mentioned(head, depth + 1))
                return false;
            x = x.cdr();
        }
    }

    Evaluator& m_evaluator;
    NameMap const& m_library;
    std::vector<Value> m_holes;
    Reading m_reading;
    Memo* m_memo;
    std::optional<Value> m_vmark { [&]() -> std::optional<Value> {
        auto found = m_library.find(std::string_view("vmark"));
        return found == m_library.end() ? std::nullopt : std::optional<Value>(found->second);
    }() };
    std::set<std::string> m_special;
    // The parameters of the expansion's closures around the form being read,
    // and the variables of dyn around it.
    std::vector<Value> m_bound;
    std::vector<Value> m_dynamic;
    std::vector<std::set<std::string>> m_binders = std::vector<std::set<std::string>>(m_holes.size());
    bool m_scope_escapes { false };
    std::unordered_set<RefCountedBase const*> m_seen;
    std::vector<Value> m_expansions_made;
    std::set<std::string> m_names;
    size_t m_nodes { 0 };
    size_t m_expansions { 0 };
};

// The library's bindings as vorl/printer-globe holds them now.
std::optional<NameMap> library_now(Evaluator& evaluator)
{
    Value const* printer_globe = evaluator.globals().find("vorl/printer-globe");
    if (!printer_globe)
        return std::nullopt;
    auto library = evaluator::library::symbol_bindings(*printer_globe);
    if (!library || library->empty())
        return std::nullopt;
    return library;
}

std::vector<Value> placeholders(size_t count)
{
    std::vector<Value> holes;
    for (size_t index = 1; index <= count; ++index)
        holes.push_back(value::symbol("vorl-placeholder-" + std::to_string(index)));
    return holes;
}

// What [reading] finds in the call of [head] with [count] placeholders.
std::optional<Derived> read_call(
    Evaluator& evaluator, NameMap const& library, std::string_view head, size_t count, Reading reading, Memo* memo)
{
    auto holes = placeholders(count);
    Value call = Value::pair(value::symbol(head), Value::list(std::vector<Value>(holes), Value()));
    Derivation derivation(evaluator, library, std::move(holes), reading, memo);
    if (!derivation.read(call))
        return std::nullopt;
    return Derived { derivation.names(), derivation.scope_escapes(), derivation.binders() };
}

std::optional<Derived> derive_shape(
    Evaluator& evaluator, NameMap const& library, std::string_view head, size_t count, Memo& memo)
{
    std::string name = key(head, count);
    if (auto found = memo.find(name); found != memo.end())
        return found->second;
    auto derived = read_call(evaluator, library, head, count, Reading::Evaluated, &memo);
    if (derived)
        memo.insert_or_assign(name, *derived);
    return derived;
}

// The names of the shape; every symbol its expansions mention when scope
// escapes.
std::optional<std::set<std::string>> derive(
    Evaluator& evaluator, NameMap const& library, std::string_view head, size_t count, Reading reading, Memo& memo)
{
    std::optional<Derived> derived;
    if (reading == Reading::Evaluated)
        derived = derive_shape(evaluator, library, head, count, memo);
    if (!derived || derived->scope_escapes)
        derived = read_call(evaluator, library, head, count, Reading::Mentioned, nullptr);
    if (!derived)
        return std::nullopt;
    return derived->names;
}

std::vector<Value> symbols(std::set<std::string> const& names)
{
    std::vector<Value> out;
    for (auto const& name : names)
        out.push_back(value::symbol(name));
    return out;
}

// The stored names of [head] with [count] operands: the element [count] of
// its entry in [stored], or its last element when the entry is shorter.
std::optional<Value> stored_names(Value const& stored, std::string_view head, size_t count)
{
    size_t left = MOST_NODES;
    for (Value const* rest = &stored; rest->is_pair() && --left; rest = &rest->cdr()) {
        Value const& entry = rest->car();
        if (!entry.is_pair() || !entry.car().is_symbol(head))
            continue;
        Value const* counts = &entry.cdr();
        for (size_t index = 0; index < count && counts->is_pair() && counts->cdr().is_pair(); ++index)
            counts = &counts->cdr();
        if (!counts->is_pair() || !counts->car().is_pair())
            return std::nullopt;
        return counts->car();
    }
    return std::nullopt;
}

std::optional<Shape> read_shape(Evaluator& evaluator, Value const& names)
{
    NameMap const& library = evaluator.library().library_map(evaluator.globals());
    if (library.empty())
        return std::nullopt;
    Shape shape;
    size_t left = MOST_NODES;
    Value const* rest = &names;
    for (; rest->is_pair() && --left; rest = &rest->cdr()) {
        Value const& name = rest->car();
        if (!name.is_symbol())
            return std::nullopt;
        shape.names.push_back(name);
        auto bound = library.find(name.symbol_text());
        shape.bindings.push_back(
            Binding { name, bound == library.end() ? std::nullopt : std::optional<Value>(bound->second) });
    }
    if (!rest->is_nil())
        return std::nullopt;
    return shape;
}

// The shape's names, read on its first use after the activation.
std::optional<Shape> const* shape_for(Evaluator& evaluator, std::string_view head, size_t count)
{
    if (!std::holds_alternative<evaluator::CompilerActive>(evaluator.compiler()))
        return nullptr;
    auto* state = static_cast<State*>(evaluator.plan_state().get());
    if (!state || !planned(head, count))
        return nullptr;
    std::string name = key(head, count);
    auto found = state->shapes.find(name);
    if (found != state->shapes.end())
        return &found->second;
    std::optional<Shape> shape;
    if (auto names = stored_names(state->stored, head, count))
        shape = read_shape(evaluator, *names);
    return &state->shapes.insert_or_assign(name, std::move(shape)).first->second;
}

} // namespace

std::span<PlannedShape const> planned_expansion_shapes() { return PLANNED; }

void read_expansion_names(Evaluator& evaluator)
{
    auto state = std::make_shared<State>();
    if (Value const* stored = evaluator.globals().find(STORED_NAMES))
        state->stored = *stored;
    evaluator.plan_state() = std::move(state);
}

Result<void> store_expansion_names(Evaluator& evaluator, Evaluator& image)
{
    // A copy: the expanders run Bel code.
    auto library = library_now(evaluator);
    if (!library)
        return Error(msg::no_library_for_expansion_names);
    std::vector<Value> entries;
    Memo memo;
    for (auto const& entry : PLANNED) {
        std::vector<Value> by_count;
        std::map<std::set<std::string>, Value> made;
        for (size_t count = 0; count <= entry.most; ++count) {
            if (count < entry.fewest) {
                by_count.push_back(Value());
                continue;
            }
            auto names = derive(evaluator, *library, entry.head, count, Reading::Evaluated, memo);
            if (!names)
                return Error(msg::expansion_names_not_derived(entry.head, count));
            auto [at, fresh] = made.try_emplace(*names, Value());
            if (fresh)
                at->second = Value::list(symbols(*names));
            by_count.push_back(at->second);
        }
        while (by_count.size() > 1 && value::identical(by_count.back(), by_count[by_count.size() - 2]))
            by_count.pop_back();
        entries.push_back(Value::pair(value::symbol(entry.head), Value::list(std::move(by_count))));
    }
    image.globals().insert(Name::make(STORED_NAMES), Value::list(std::move(entries)));
    return {};
}

std::optional<std::vector<Value>> public_plan_derive_expansion_names(
    Evaluator& evaluator, std::string_view head, size_t count, bool mentioned)
{
    auto library = library_now(evaluator);
    if (!library)
        return std::nullopt;
    Memo memo;
    auto names = derive(evaluator, *library, head, count, mentioned ? Reading::Mentioned : Reading::Evaluated, memo);
    if (!names)
        return std::nullopt;
    return symbols(*names);
}

std::optional<std::vector<Value>> public_plan_derive_expansion_binders(
    Evaluator& evaluator, std::string_view head, size_t count)
{
    auto library = library_now(evaluator);
    if (!library)
        return std::nullopt;
    Memo memo;
    auto derived = derive_shape(evaluator, *library, head, count, memo);
    if (!derived || derived->scope_escapes)
        return std::nullopt;
    std::set<std::string> binders;
    for (auto const& names : derived->binders)
        binders.insert(names.begin(), names.end());
    return symbols(binders);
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
