// The Bel-data helpers translations share: car and cdr as compiled code takes
// them (a pair's field, or the error text Bel's car and cdr give on anything
// else), and the tests for one given character or symbol. The type test of
// pairs is value::has_pair_type.
#pragma once

#include "support/result.h"
#include "support/messages.h"
#include "value/bel_data.h"
#include "value/symbols.h"
#include "value/value.h"

namespace vorl::compiled {

inline Result<Value> car(Value const& value) { return value::pair_field(value, true); }
inline Result<Value> cdr(Value const& value) { return value::pair_field(value, false); }
inline Result<Value> cadr(Value const& value) { return car(TRY(cdr(value))); }
inline Result<Value> caddr(Value const& value) { return car(TRY(cdr(TRY(cdr(value))))); }

// Bel proper: whether [value] is a list that ends in nil (false at another
// atom); a closure or primitive in the spine fails as taking its cdr does.
inline Result<bool> is_proper(Value const& value)
{
    Value const* current = &value;
    while (!current->is_nil()) {
        if (!value::has_pair_type(*current))
            return false;
        if (!current->is_pair())
            return Error(msg::expected_pair);
        current = &current->cdr();
    }
    return true;
}

// Whether [value] is the character [c].
inline bool is_character(Value const& value, char32_t c) { return value.is_character() && value.as_character() == c; }

// Whether [value] is the symbol [symbol] of the constant table, compared by
// text as Bel id compares symbols.
inline bool is_symbol(Value const& value, value::sym::Symbol symbol) { return value.is_symbol(value::CONSTANT_NAMES[symbol]); }

} // namespace vorl::compiled
