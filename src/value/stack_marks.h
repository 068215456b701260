// The marks of the Bel-level evaluator's expression stack. A stack entry is
// (E A); E is a mark when it is a pair headed by the value of the global
// smark, (SMARK KIND . DATA):
//   (SMARK fut F)      calls F with the registers when it is reached;
//   (SMARK bind CELL)  holds the dynamic binding CELL, (VARIABLE . VALUE);
//   (SMARK loc NEW)    sits under an expression evaluated for its place;
//   (SMARK prot E)     evaluates E when reached, or when a continuation
//                      leaves the region above it.
// Each reader of the stack keeps its own answer for malformed data, the one
// of the Bel function it stands for; these say only what the shapes are.
#pragma once

#include "value/bel_data.h"
#include "value/value.h"

#include <cstdint>
#include <string_view>

namespace vorl::value::stack_mark {

enum class Kind : uint8_t {
    fut,
    bind,
    loc,
    prot,
    unknown,
};

inline constexpr std::string_view KIND_NAMES[] = { "fut", "bind", "loc", "prot" };

// Whether [value] is the symbol that names the mark kind [kind].
inline bool names(Value const& value, Kind kind) { return value.is_symbol(KIND_NAMES[static_cast<size_t>(kind)]); }

// The kind the KIND of a mark names; unknown for any other value.
inline Kind kind_of(Value const& value)
{
    for (Kind kind : { Kind::fut, Kind::bind, Kind::loc, Kind::prot }) {
        if (names(value, kind))
            return kind;
    }
    return Kind::unknown;
}

// Whether the expression [expression] is a mark: a pair headed by [smark].
inline bool is_mark(Value const& expression, Value const& smark)
{
    return expression.is_pair() && identical(expression.car(), smark);
}

// The binding cell of the bind mark [expression], (SMARK bind CELL . _),
// known to have that shape.
inline Value const& binding_cell(Value const& expression) { return expression.cdr().cdr().car(); }

// Whether a dynamic binding of [variable] leaves the stack ordinary: err,
// ins, outs and lock are bound dynamically by the library itself.
inline bool ordinary_binding(Value const& variable)
{
    return variable.is_symbol("err") || variable.is_symbol("ins") || variable.is_symbol("outs")
        || variable.is_symbol("lock");
}

} // namespace vorl::value::stack_mark
