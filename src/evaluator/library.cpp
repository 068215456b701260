// The library snapshot and its guards. The name tables below are fixed data:
// which library functions the host may replace, and which definitions the
// fast paths rely on. Every walk over Bel data uses an explicit stack and
// visit marks, so cyclic or deep data neither hangs nor recurses.
#include "evaluator/library.h"

#include "evaluator/accelerated.h"

#include "value/syntax.h"
#include "value/pair.h"
#include "value/bel_data.h"
#include "value/stack_marks.h"
#include "evaluator/closure.h"
#include "evaluator/global_bindings.h"
#include "value/visit_marks.h"

#include <algorithm>
#include <span>

namespace vorl::evaluator::library {

namespace {

// The definitions the printer and the reader's fallbacks rest on.
constexpr std::string_view PROTECTED_DEFINITIONS[] = {
    "print", "prsymbol", "vorl/reference-prsymbol", "saferead", "read", "syntax", "i10", "or", "reduce",
    "let", "list", "set", "do", "cadr", "locfns", "find", "some", "map", "=",
};

constexpr std::string_view PRINTER_GLOBE = "vorl/printer-globe";

// The elements of [value] when it is a proper list; none for a dotted or
// cyclic one.
std::optional<std::vector<Value>> proper_elements(Value const& value)
{
    std::vector<Value> elements;
    if (value::read_list_into(value, elements).is_error())
        return std::nullopt;
    return elements;
}

// The expected bindings of [seeds] over [bindings]: each seed's value, and
// transitively the value of every bound symbol found inside those values.
NameMap dependencies(std::span<std::string_view const> seeds, NameMap const& bindings)
{
    // A work list replaces recursion: a pair is opened once because of its visit mark, a bound
    // symbol once because its name is then in result. If a is bound to a list that mentions b, and
    // b to one that mentions a, the seed a records both and the walk ends. Symbols are followed
    // wherever they stand, parameters and quoted data included, so the result can hold more than a
    // definition calls.
    NameMap result;
    value::VisitMarks visited;
    // Every value reached is held by [bindings] or by a seed symbol, so the
    // walk keeps plain pointers.
    std::vector<Value const*> work;
    std::vector<Value> seed_symbols;
    // The vector is filled before any address is taken from it, as work points into it. Filling it
    // backwards puts the first seed on top of the work stack.
    seed_symbols.reserve(seeds.size());
    for (auto it = seeds.rbegin(); it != seeds.rend(); ++it)
        seed_symbols.push_back(Value::symbol(Name::make(*it)));
    work.reserve(seeds.size());
    for (auto const& seed : seed_symbols)
        work.push_back(&seed);
    while (!work.empty()) {
        Value const& value = *work.back();
        work.pop_back();
        if (value.is_pair()) {
            if (!visited.mark(value.as_pair()))
                continue;
            work.push_back(&value.cdr());
            work.push_back(&value.car());
        } else if (value.is_symbol()) {
            Name const& name = value.as_name();
            // These two names are left out even when bound, so a change to their values does not
            // fail a guard.
            if (name.same_text("bbuf") || name.same_text("cbuf") || result.contains(name))
                continue;
            auto found = bindings.find(name);
            if (found == bindings.end())
                continue;
            result.emplace(found->first, found->second);
            work.push_back(&found->second);
        }
    }
    return result;
}

std::optional<NameMap> printer_bindings(GlobalBindings const& globals)
{
    if (globals.map().empty())
        return std::nullopt;
    Value const* printer_globe = globals.find(PRINTER_GLOBE);
    if (!printer_globe)
        return std::nullopt;
    return symbol_bindings(*printer_globe);
}

// Whether the library closure list [list] is (lit clo nil PARAMS BODY) with
// the host closure's own parameters and body; none when it is not a proper list.
std::optional<bool> same_definition(Value const& list, Closure const& host)
{
    auto elements = proper_elements(list);
    if (!elements)
        return std::nullopt;
    auto const& e = *elements;
    // The third element must be nil: a closure that captured an environment does not match, even
    // with the same parameters and body.
    return e.size() == 5 && e[0].is_symbol("lit") && e[1].is_symbol("clo") && e[2].is_nil()
        && value::same_syntax(e[3], host.params) && value::same_syntax(e[4], host.body);
}

} // namespace

std::span<std::string_view const> library_seeds() { return accelerated::library_seeds(); }

std::string_view host_name(std::string_view name)
{
    auto const* row = accelerated::find(name);
    return row ? row->host_name() : name;
}

std::optional<NameMap> symbol_bindings(Value const& environment)
{
    // ((a . 1) (a . 2)) gives a the value 1, since try_emplace leaves an earlier entry alone. An
    // entry whose key is no symbol is passed over, while one that is no pair ends the walk and
    // voids the whole map.
    NameMap map;
    auto end = value::walk_spine(environment, [&](Pair const& cell) {
        Value const& entry = cell.car();
        if (!entry.is_pair())
            return false;
        if (entry.car().is_symbol())
            map.try_emplace(Ref<Name>(entry.car().as_name()), entry.cdr());
        return true;
    });
    if (end != value::SpineEnd::Nil)
        return std::nullopt;
    return map;
}

bool LibraryGuard::matches(uint64_t stamp, Value const& environment)
{
    // Only the stamp is compared, not the environment, so the caller must bring a new stamp
    // whenever the environment may have changed.
    if (cached && cached->generation == stamp)
        return cached->answer;
    bool answer = false;
    // An empty expected set answers false instead of passing as trivially true, which is what
    // makes the guards of an empty snapshot fail.
    if (!expected.empty()) {
        auto bindings = symbol_bindings(environment);
        if (bindings && !bindings->empty()) {
            answer = std::all_of(expected.begin(), expected.end(), [&](auto const& entry) {
                auto found = bindings->find(*entry.first);
                // Rebinding a name to an equal copy of its definition fails the guard, because the
                // values are compared by identity.
                return found != bindings->end() && value::identical(found->second, entry.second);
            });
        }
    }
    cached = Cached { stamp, answer };
    return answer;
}

Library Library::prepare(GlobalBindings const& globals)
{
    auto bindings = printer_bindings(globals);
    if (!bindings)
        return {};
    return prepare(globals, *bindings);
}

Library Library::prepare(GlobalBindings const& globals, NameMap const& library)
{
    Library snapshot;
    auto seeds = library_seeds();
    for (std::string_view name : seeds) {
        auto found = library.find(name);
        Value const* host = globals.find(host_name(name));
        // Both sides must exist: a pair in the library and a closure in the host table. A seed
        // without them gets no record, yet the guards below still follow what the library binds it
        // to.
        if (found == library.end() || !found->second.is_pair() || !host || !host->is_closure())
            continue;
        Value const& list = found->second;
        auto const* row = accelerated::find(name);
        bool record = false;
        // A replaced function, or one served under another host name, is recorded without
        // comparing definitions. A compared one is recorded only when parameters and body have the
        // same syntax, and one that is not a proper list discards the whole snapshot. Any other
        // seed stays unrecorded.
        if (row->uses_as(accelerated::replaced) || row->host_name() != name) {
            record = true;
        } else if (row->uses_as(accelerated::compared)) {
            auto same = same_definition(list, host->as_closure());
            if (!same)
                return {};
            record = *same;
        }
        // The key is the address of the list, so two names bound to one list share a record and
        // the later seed wins.
        if (record)
            snapshot.closures.insert_or_assign(list.object(), LibraryClosure { list, name, *host });
    }
    snapshot.library_guard.expected = dependencies(seeds, library);
    snapshot.stream_guard.expected = dependencies(accelerated::stream_seeds(), library);
    return snapshot;
}

void Library::protect_snapshot(GlobalBindings const& globals, std::vector<Value>& roots)
{
    protect_snapshot(globals, prepare(globals), roots);
}

void Library::protect_snapshot(GlobalBindings const& globals, Library const& snapshot, std::vector<Value>& roots,
    std::vector<Pair*>* flagged)
{
    if (globals.map().empty())
        return;
    Value const* printer_globe = globals.find(PRINTER_GLOBE);
    if (!printer_globe)
        return;
    if (auto bindings = symbol_bindings(*printer_globe)) {
        for (auto const& entry : dependencies(PROTECTED_DEFINITIONS, *bindings))
            roots.push_back(entry.second);
    }

    // The environment's own cells and entries, nothing deeper.
    auto flag = [flagged](Pair& cell) {
        if (flagged)
            flagged->push_back(&cell);
        else
            cell.mark_library_cell();
    };
    // For ((a . 1) (b . 2)) this flags four cells: two of the spine and the two entry pairs.
    value::walk_spine(*printer_globe, [&](Pair& cell) {
        flag(cell);
        if (cell.car().is_pair())
            flag(cell.car().as_pair());
        return true;
    });

    for (auto const& entry : snapshot.library_guard.expected)
        roots.push_back(entry.second);
}

NameMap const& Library::library_map(GlobalBindings const& globals)
{
    // The first answer is kept, so a later change to vorl/printer-globe is not seen here. An
    // environment that cannot be read is kept as an empty map, which saves trying it again on each
    // call.
    if (!library_bindings) {
        library_bindings = printer_bindings(globals);
        if (!library_bindings)
            library_bindings = NameMap();
    }
    return *library_bindings;
}

LibraryGuard* Library::macro_guard(GlobalBindings const& globals, std::string_view name, Value const& macro)
{
    if (!macro.is_pair())
        return nullptr;
    if (auto found = macro_guards.find(macro.object()); found != macro_guards.end())
        return &found->second.guard;
    NameMap const& library = library_map(globals);
    auto bound = library.find(name);
    // A macro the library does not bind to this name, such as a redefinition, stops here and is
    // not remembered.
    if (bound == library.end() || !value::identical(bound->second, macro))
        return nullptr;
    std::string_view const seed[] = { name };
    // MacroGuard holds the macro value, which keeps the address used as key from being reused. Map
    // elements stay in place on a rehash, so the returned pointer survives the adding of later
    // guards.
    auto entry = macro_guards.emplace(macro.object(), MacroGuard { macro, LibraryGuard { dependencies(seed, library), std::nullopt } });
    return &entry.first->second.guard;
}

LibraryGuard* Library::function_guard(GlobalBindings const& globals, std::string_view name)
{
    // A name the library does not bind is remembered as an empty guard and answered as null, so
    // its walk is not repeated.
    if (auto found = function_guards.find(name); found != function_guards.end())
        return found->second.expected.empty() ? nullptr : &found->second;
    NameMap const& library = library_map(globals);
    std::string_view const seed[] = { name };
    auto entry = function_guards.emplace(std::string(name), LibraryGuard { dependencies(seed, library), std::nullopt });
    return entry.first->second.expected.empty() ? nullptr : &entry.first->second;
}

bool Library::function_holds(GlobalBindings const& globals, std::string_view name, uint64_t stamp, Value const& environment)
{
    // What the library guard expects includes all that [name] reaches when
    // it expects [name] itself: the walk follows every value it records.
    if (library_guard.expected.contains(name) && library_guard.matches(stamp, environment))
        return true;
    // A failed library guard does not settle the matter, since the change may lie in a definition
    // that name never reaches. The guard for name alone decides, with its own cached answer per
    // stamp.
    auto* guard = function_guard(globals, name);
    return guard && guard->matches(stamp, environment);
}

NameMap Library::dependencies_of(GlobalBindings const& globals, std::string_view name)
{
    std::string_view const seed[] = { name };
    return dependencies(seed, library_map(globals));
}

LibraryClosure const* Library::find(Value const& value) const
{
    if (!value.is_pair())
        return nullptr;
    auto found = closures.find(value.object());
    return found == closures.end() ? nullptr : &found->second;
}

bool Library::initial_forms(Value const& environment) const
{
    auto expected = library_guard.expected.find(std::string_view("forms"));
    if (expected == library_guard.expected.end())
        return true;
    // Unlike LibraryGuard::matches, this caches no answer: each call that gets this far reads the
    // environment into a new map, at the cost of a full walk.
    auto bindings = symbol_bindings(environment);
    if (!bindings || bindings->empty())
        return false;
    auto found = bindings->find(std::string_view("forms"));
    return found != bindings->end() && value::identical(found->second, expected->second);
}

std::optional<Value> Library::predicate(Value const& argument) const
{
    if (!argument.is_pair())
        return std::nullopt;
    if (auto const* recorded = find(argument)) {
        auto const* row = accelerated::find(recorded->name);
        if (row && row->uses_as(accelerated::predicate))
            return recorded->host;
        return std::nullopt;
    }
    // (lit prim NAME) of one of the primitives 0 to 4.
    Value const& rest = argument.cdr();
    if (!argument.car().is_symbol("lit") || !rest.is_pair() || !rest.car().is_symbol("prim"))
        return std::nullopt;
    Value const& tail = rest.cdr();
    // The list must end right after NAME: (lit prim car) answers the car primitive, while (lit
    // prim car x) and (lit prim . car) give none.
    if (!tail.is_pair() || !tail.cdr().is_nil() || !tail.car().is_symbol())
        return std::nullopt;
    static constexpr std::pair<std::string_view, Primitive> CORE[] = {
        { "id", Primitive::id }, { "type", Primitive::type }, { "join", Primitive::join },
        { "car", Primitive::car }, { "cdr", Primitive::cdr },
    };
    for (auto const& [name, primitive] : CORE) {
        if (tail.car().is_symbol(name))
            return Value::primitive(primitive);
    }
    return std::nullopt;
}

bool ordinary_stack(Value const& stack, Value const& smark)
{
    // A cyclic stack counts as not ordinary instead of being walked forever.
    bool ordinary = true;
    // A frame is a pair headed by its expression. A binding mark is read as (smark bind (VARIABLE
    // . VALUE)), and one too short to hold that pair is not ordinary.
    auto check = [&](Value const& frame) {
        if (!frame.is_pair())
            return false;
        Value const& expression = frame.car();
        if (!value::stack_mark::is_mark(expression, smark))
            return true;
        Value const& rest = expression.cdr();
        if (!rest.is_pair())
            return false;
        if (!value::stack_mark::names(rest.car(), value::stack_mark::Kind::bind))
            return true;
        Value const& more = rest.cdr();
        if (!more.is_pair())
            return false;
        Value const& binding = more.car();
        if (!binding.is_pair())
            return false;
        return value::stack_mark::ordinary_binding(binding.car());
    };
    auto end = value::walk_spine(stack, [&](Pair const& cell) {
        ordinary = check(cell.car());
        return ordinary;
    });
    // The end counts as well as the frames: a dotted stack is refused even when its frames all
    // pass.
    return ordinary && end == value::SpineEnd::Nil;
}

} // namespace vorl::evaluator::library
