// What the files of the primitive vorl/fast-library share: the entry of each
// service family its dispatch table names, the globals the services consult
// and the bound on their walks. Only files of src/machine/primitives/ include
// it; fast_library.cpp says which file holds which family.
#pragma once

#include "machine/forward.h"
#include "value/value.h"
#include "support/result.h"
#include "evaluator/evaluator.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorl::machine {

// The globals these services consult on nearly every call, looked up by
// names made once per thread, whose hashes are never recomputed.
enum class Marker : uint8_t {
    smark,
    vmark,
    globe,
    printer_globe,
};

inline Value const* marker_global(Evaluator& evaluator, Marker marker)
{
    thread_local Ref<Name> const names[] = {
        Name::make("smark"),
        Name::make("vmark"),
        Name::make("globe"),
        Name::make("vorl/printer-globe"),
    };
    return evaluator.globals().find(*names[static_cast<size_t>(marker)]);
}

// Walks of data that a cyclic list would make endless decline after this many
// pairs; the definitions then do the work (and loop as they would).
constexpr size_t WALK_LIMIT = 1 << 16;

// Whether [list] is a proper list of at most WALK_LIMIT elements that each
// pass [test].
template<typename Test>
bool every_element(Value const& list, Test test)
{
    Value const* rest = &list;
    for (size_t walked = 0; rest->is_pair(); ++walked) {
        if (walked == WALK_LIMIT || !test(rest->car()))
            return false;
        rest = &rest->cdr();
    }
    return rest->is_nil();
}

// Whether dyn has never bound a variable in [environment], so that lookup
// skips the stack (evaluator_steps.cpp).
bool no_dynamic_bindings(Evaluator& evaluator, Value const& environment);

// The guarded library call (F ARGS STACK ENV), guarded_call.cpp.
Result<Value> guarded_call(Evaluator& evaluator, std::span<Value const> arguments);

// The services below take the operands that follow the operation symbol.

// The Bel-level evaluator's lookups, evaluator_steps.cpp: (variable V A S G),
// (operands ES A S G) and (find-binding NAME ENV).
Value fast_variable(Evaluator& evaluator, std::span<Value const> arguments);
Value fast_operands(Evaluator& evaluator, std::span<Value const> arguments);
Value fast_find_binding(Evaluator& evaluator, std::span<Value const> arguments);

// The closure checks and the binding of plain parameter lists,
// closure_parameters.cpp: (closure-ok ENV PARMS) and (bind PARMS ARGS ENV).
Value fast_closure_ok(Evaluator& evaluator, std::span<Value const> arguments);
Value fast_bind(Evaluator& evaluator, std::span<Value const> arguments);

// The cache of library macro expansions, expansion_cache.cpp:
// (expansion MACRO FORM G S) and (remember MACRO FORM EXPANSION G S).
Value fast_expansion(Evaluator& evaluator, std::span<Value const> arguments);
Value fast_remember(Evaluator& evaluator, std::span<Value const> arguments);

// The printer's walk for shared pairs, printer_walks.cpp: (printer-shared X).
Value fast_printer_shared(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::machine
