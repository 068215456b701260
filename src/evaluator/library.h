// The library snapshot: what the host knows about the Bel library it was
// restored with, and two guards that say cheaply whether that knowledge still
// holds.
//
// The snapshot is taken from vorl/printer-globe, the library's own copy of its
// Bel environment, at every successful activation of the compiled library. It
// maps library closure lists (by identity) to the host closures that may run
// in their place, and records, for every name the host relies on, the value
// the library bound it to, following every name those definitions mention.
// A guard compares those values by identity against globe and caches the
// answer per evaluator generation, which every xar, xdr and vorl-bind raises,
// so a hot path pays one integer compare until Bel data changes.
//
// Nothing here evaluates Bel code or reports an error: a library that cannot
// be read gives the empty snapshot, whose guards always fail.
#pragma once

#include "evaluator/forward.h"
#include "value/name.h"
#include "value/value.h"
#include "support/ref_counted.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorl::evaluator {
class GlobalBindings;
}

namespace vorl::evaluator::library {

// Hashes owned and borrowed texts alike.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
};

// Bel global names mapped to values; lookups take plain texts.
using NameMap = std::unordered_map<Ref<Name>, Value, NameHash, NameEqual>;

// A set of expected global bindings with the answer of its last check.
struct LibraryGuard {
    // The value each name had in the library's environment at the snapshot.
    NameMap expected;
    struct Cached {
        uint64_t generation;
        bool answer;
    };
    std::optional<Cached> cached;

    // Whether [environment] binds every expected name to the very expected
    // value; computed at most once per [stamp] (the evaluator generation).
    bool matches(uint64_t stamp, Value const& environment);
};

// A library closure recorded by the snapshot.
struct LibraryClosure {
    // The closure list itself: keeps the key's address from being reused.
    Value list;
    // The library's Bel name; a static text of the name tables.
    std::string_view name;
    // The host closure that may run in its place.
    Value host;
};

// The expansion of a library macro at one call site, kept while the library
// guard holds.
struct CachedExpansion {
    // The call-site form: keeps the key's address from being reused.
    Value form;
    // The macro value (lit mac CLOSURE) that expanded it.
    Value macro;
    // A copy of the operand forms as they were expanded: a site whose
    // operands were changed in place since is expanded again.
    Value operands;
    Value expansion;
};

class Library {
public:
    // The library closures by the identity of their closure lists.
    std::unordered_map<RefCountedBase const*, LibraryClosure> closures;
    // Expansions of library macros by the identity of their call-site forms;
    // a new snapshot starts empty.
    std::unordered_map<RefCountedBase const*, CachedExpansion> expansions;

    // The guard of the library macro [macro], which the library binds to
    // [name]: every definition its expander may reach, as the library bound
    // them. Null when the library binds [name] to anything else. Built on
    // first use from vorl/printer-globe in [globals].
    LibraryGuard* macro_guard(GlobalBindings const& globals, std::string_view name, Value const& macro);
    // The guard of the library function [name] for code that runs its host
    // closure in place of its definition: the library's binding of [name]
    // and of every global that definition reaches, through the functions
    // and macros it calls. Null when the library does not bind [name]. Built
    // on first use, like macro_guard.
    LibraryGuard* function_guard(GlobalBindings const& globals, std::string_view name);
    // Whether [environment] (globe's value) still binds everything the
    // library function [name] reaches as the library did; [stamp] is the
    // evaluator generation.
    bool function_holds(GlobalBindings const& globals, std::string_view name, uint64_t stamp, Value const& environment);
    // The bindings function_guard expects for [name].
    NameMap dependencies_of(GlobalBindings const& globals, std::string_view name);
    // The library's environment read as a map, and the guards of its macros
    // by identity and of its functions by name; filled on first use.
    std::optional<NameMap> library_bindings;
    struct MacroGuard {
        Value macro;
        LibraryGuard guard;
    };
    std::unordered_map<RefCountedBase const*, MacroGuard> macro_guards;
    std::unordered_map<std::string, LibraryGuard, TextHash, std::equal_to<>> function_guards;
    // Every library definition the host relies on.
    LibraryGuard library_guard;
    // The definitions behind character and bit reading (rdc, peek, bitc).
    LibraryGuard stream_guard;

    // Snapshots the library read from vorl/printer-globe in [globals]; the
    // empty snapshot when there is none or it cannot be read.
    static Library prepare(GlobalBindings const& globals);
    // The same from [library], the bindings of vorl/printer-globe.
    static Library prepare(GlobalBindings const& globals, NameMap const& library);

    // Flags the cells of vorl/printer-globe as library data and appends to
    // [roots] the values that the printer and the library guard depend on;
    // [snapshot] is what prepare answers for [globals]. With [flagged], the
    // cells are appended there instead of flagged.
    static void protect_snapshot(GlobalBindings const& globals, Library const& snapshot, std::vector<Value>& roots,
        std::vector<Pair*>* flagged = nullptr);
    static void protect_snapshot(GlobalBindings const& globals, std::vector<Value>& roots);

    // The library's environment, read once.
    NameMap const& library_map(GlobalBindings const& globals);

    // The record of the closure list [value], if the snapshot holds it.
    LibraryClosure const* find(Value const& value) const;

    // Whether the special-form table forms in [environment] (globe's value)
    // is still the library's.
    bool initial_forms(Value const& environment) const;

    // A host closure or primitive that may stand in for the function argument
    // [argument] of a library call: a recorded simple predicate, or one of
    // the five core primitives written as (lit prim NAME).
    std::optional<Value> predicate(Value const& argument) const;
};

// The library names prepare looks at, in a fixed order; a LibraryClosure's
// name is one of them.
std::span<std::string_view const> library_seeds();

// The host global that serves the library function [name]: the host of its
// row of the accelerated names, else the name itself.
std::string_view host_name(std::string_view name);

// Reads the Bel environment list [environment] as a map (the first entry of a
// name wins); none for a cyclic or improper list or an entry that is not a pair.
std::optional<NameMap> symbol_bindings(Value const& environment);

// Whether the Bel evaluator stack [stack] holds only frames that the host may
// bypass: no mark frame (headed by [smark]) other than dynamic bindings of
// err, ins, outs and lock.
bool ordinary_stack(Value const& stack, Value const& smark);

} // namespace vorl::evaluator::library
