// The library snapshot and its guards. The name tables below are fixed data:
// which library functions the host may replace, and which definitions the
// fast paths rely on. Every walk over Bel data uses an explicit stack and
// visit marks, so cyclic or deep data neither hangs nor recurses.
#include "evaluator/library.h"

#include "value/syntax.h"
#include "value/pair.h"
#include "value/bel_data.h"
#include "evaluator/closure.h"
#include "evaluator/global_bindings.h"
#include "value/visit_marks.h"

#include <algorithm>
#include <span>

namespace vorl::evaluator::library {

namespace {

// Library functions recorded only when the host closure has the same definition.
constexpr std::string_view COMPARED_FUNCTIONS[] = {
    "no", "atom", "pair", "char", "proper", "string", "mem", "in", "find", "get", "begins", "caris", "rev",
    "snap", "cadr", "cddr", "caddr", "append", "cons", "snoc", "all", "some", "reduce", "map", "keep",
};

constexpr std::string_view CORE_NAMES[] = {
    "id", "type", "car", "cdr", "join", "=", "list", "let", "fn", "and", "or", "apply", "case", "pcase",
    "symbol", "stream", "t", "o", "forms", "locfns", "virfns", "nof", "do", "sort", "len", "of", "catch",
};

// Recorded without comparing definitions: their host replacements are
// written differently.
constexpr std::string_view NUMBER_FUNCTIONS[] = {
    "udrop", "i<", "i+", "i-", "i*", "i/", "i^", "r+", "r-", "r*", "r/", "sr+", "sr-", "srinv", "sr*",
    "sr/", "srrecip", "sr<", "c+", "c*", "litnum", "inv", "abs", "simplify", "factor", "common", "recip",
    "+", "-", "*", "/", "inc", "dec", "drop", "nth", "<", ">", "<=", ">=", "number", "real", "int",
    "whole", "pint",
};

constexpr std::string_view COMBINATORS[] = {
    "con", "compose", "combine", "cand", "cor", "foldr", "fuse", "is", "of", "idfn", "split", "numr",
    "numi", "srnum", "srden", "buildnum",
};

constexpr std::string_view NUMBER_CONSTANTS[] = { "i0", "i1", "i2", "i10", "i16", "srzero", "srone" };

struct HostName {
    std::string_view library;
    std::string_view host;
};

// The same pairs, in the same order, serve the primitive vorl/fast-library.
constexpr HostName FAST_OVERRIDES[] = {
    { "parseword", "vorl/decimal-reader-word" },
    { "parsenum", "vorl/binary-number-word" },
    { "rand", "vorl/sample-whole" },
    { "tokens", "vorl/tokens-default" },
    { "dedup", "vorl/dedup-default" },
    { "read", "vorl/try-reader" },
    { "gets", "vorl/gets-text" },
    { "rdc", "vorl/try-reader" },
    { "peek", "vorl/try-reader" },
    { "bitc", "vorl/try-reader" },
    { "bqex", "vorl/constant-template" },
};

constexpr HostName NUMBER_ALIASES[] = {
    { "<", "vorl/whole-lt" },
    { ">", "vorl/whole-gt" },
    { "<=", "vorl/whole-le" },
    { ">=", "vorl/whole-ge" },
    { "nth", "vorl/whole-index" },
    { "drop", "vorl/whole-drop" },
    { "pint", "vorl/positive-predicate" },
    { "int", "vorl/whole-predicate" },
    { "whole", "vorl/whole-predicate" },
    { "real", "vorl/whole-predicate" },
    { "number", "vorl/whole-predicate" },
};

constexpr std::string_view STREAM_GUARD_NAMES[] = { "rdc", "peek", "bitc", "forms", "locfns", "virfns" };

// The definitions the printer and the reader's fallbacks rest on.
constexpr std::string_view PROTECTED_DEFINITIONS[] = {
    "print", "prsymbol", "vorl/reference-prsymbol", "saferead", "read", "syntax", "i10", "or", "reduce",
    "let", "list", "set", "do", "cadr", "locfns", "find", "some", "map", "=",
};

// Library closures that predicate may hand out for a function argument.
constexpr std::string_view PREDICATES[] = {
    "no", "rev", "atom", "pair", "char", "cadr", "cddr", "caddr", "proper", "string",
};

constexpr std::string_view PRINTER_GLOBE = "vorl/printer-globe";

bool contains(std::span<std::string_view const> names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The library-guard seeds: the five tables, then the override names.
std::vector<std::string_view> make_library_seeds()
{
    std::vector<std::string_view> seeds;
    for (auto table : { std::span<std::string_view const>(COMPARED_FUNCTIONS), std::span<std::string_view const>(CORE_NAMES),
             std::span<std::string_view const>(NUMBER_FUNCTIONS), std::span<std::string_view const>(COMBINATORS),
             std::span<std::string_view const>(NUMBER_CONSTANTS) })
        seeds.insert(seeds.end(), table.begin(), table.end());
    for (auto const& entry : FAST_OVERRIDES)
        seeds.push_back(entry.library);
    return seeds;
}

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
    NameMap result;
    value::VisitMarks visited;
    // Every value reached is held by [bindings] or by a seed symbol, so the
    // walk keeps plain pointers.
    std::vector<Value const*> work;
    std::vector<Value> seed_symbols;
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
    return e.size() == 5 && e[0].is_symbol("lit") && e[1].is_symbol("clo") && e[2].is_nil()
        && value::same_syntax(e[3], host.params) && value::same_syntax(e[4], host.body);
}

} // namespace

std::span<std::string_view const> library_seeds()
{
    static std::vector<std::string_view> const seeds = make_library_seeds();
    return seeds;
}

std::string_view host_name(std::string_view name)
{
    for (auto const& entry : FAST_OVERRIDES) {
        if (entry.library == name)
            return entry.host;
    }
    for (auto const& entry : NUMBER_ALIASES) {
        if (entry.library == name)
            return entry.host;
    }
    return name;
}

bool has_alias(std::string_view name)
{
    return host_name(name) != name;
}

std::optional<NameMap> symbol_bindings(Value const& environment)
{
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
    if (cached && cached->generation == stamp)
        return cached->answer;
    bool answer = false;
    if (!expected.empty()) {
        auto bindings = symbol_bindings(environment);
        if (bindings && !bindings->empty()) {
            answer = std::all_of(expected.begin(), expected.end(), [&](auto const& entry) {
                auto found = bindings->find(*entry.first);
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
        if (found == library.end() || !found->second.is_pair() || !host || !host->is_closure())
            continue;
        Value const& list = found->second;
        bool record = false;
        if (contains(NUMBER_FUNCTIONS, name) || host_name(name) != name) {
            record = true;
        } else if (contains(COMPARED_FUNCTIONS, name)) {
            auto same = same_definition(list, host->as_closure());
            if (!same)
                return {};
            record = *same;
        }
        if (record)
            snapshot.closures.insert_or_assign(list.object(), LibraryClosure { list, name, *host });
    }
    snapshot.library_guard.expected = dependencies(seeds, library);
    snapshot.stream_guard.expected = dependencies(STREAM_GUARD_NAMES, library);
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
    value::walk_spine(*printer_globe, [&](Pair& cell) {
        flag(cell);
        if (cell.car().is_pair())
            flag(cell.car().as_pair());
        return true;
    });

    for (auto const& entry : snapshot.library_guard.expected)
        roots.push_back(entry.second);
}

LibraryGuard* Library::macro_guard(GlobalBindings const& globals, std::string_view name, Value const& macro)
{
    if (!macro.is_pair())
        return nullptr;
    if (auto found = macro_guards.find(macro.object()); found != macro_guards.end())
        return &found->second.guard;
    if (!library_bindings) {
        library_bindings = printer_bindings(globals);
        if (!library_bindings)
            library_bindings = NameMap();
    }
    auto bound = library_bindings->find(name);
    if (bound == library_bindings->end() || !value::identical(bound->second, macro))
        return nullptr;
    std::string_view const seed[] = { name };
    auto entry = macro_guards.emplace(macro.object(), MacroGuard { macro, LibraryGuard { dependencies(seed, *library_bindings), std::nullopt } });
    return &entry.first->second.guard;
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
        if (contains(PREDICATES, recorded->name))
            return recorded->host;
        return std::nullopt;
    }
    // (lit prim NAME) of one of the primitives 0 to 4.
    Value const& rest = argument.cdr();
    if (!argument.car().is_symbol("lit") || !rest.is_pair() || !rest.car().is_symbol("prim"))
        return std::nullopt;
    Value const& tail = rest.cdr();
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
    // A cyclic stack is refused rather than walked forever.
    bool ordinary = true;
    auto check = [&](Value const& frame) {
        if (!frame.is_pair())
            return false;
        Value const& expression = frame.car();
        if (!expression.is_pair() || !value::identical(expression.car(), smark))
            return true;
        Value const& rest = expression.cdr();
        if (!rest.is_pair())
            return false;
        if (!rest.car().is_symbol("bind"))
            return true;
        Value const& more = rest.cdr();
        if (!more.is_pair())
            return false;
        Value const& binding = more.car();
        if (!binding.is_pair())
            return false;
        Value const& variable = binding.car();
        return variable.is_symbol("err") || variable.is_symbol("ins") || variable.is_symbol("outs")
            || variable.is_symbol("lock");
    };
    auto end = value::walk_spine(stack, [&](Pair const& cell) {
        ordinary = check(cell.car());
        return ordinary;
    });
    return ordinary && end == value::SpineEnd::Nil;
}

} // namespace vorl::evaluator::library
