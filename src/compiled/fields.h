// car and cdr as compiled code takes them: a pair's field, or the error text
// Bel's car and cdr give on anything else.
#pragma once

#include "support/result.h"
#include "value/bel_data.h"
#include "value/value.h"

namespace vorl::compiled {

inline Result<Value> car(Value const& value) { return value::pair_field(value, true); }
inline Result<Value> cdr(Value const& value) { return value::pair_field(value, false); }
inline Result<Value> cadr(Value const& value) { return car(TRY(cdr(value))); }
inline Result<Value> caddr(Value const& value) { return car(TRY(cdr(TRY(cdr(value))))); }

} // namespace vorl::compiled
