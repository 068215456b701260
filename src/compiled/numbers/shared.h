// Helpers shared by the files of the compiled number library.
#pragma once

#include "compiled/forward.h"
#include "compiled/host.h"
#include "compiled/literal_slots.h"
#include "support/messages.h"
#include "value/bel_data.h"
#include "support/result.h"
#include "value/symbols.h"
#include "value/value.h"

#include <string_view>

namespace vorl::compiled::numbers::detail {

inline Error expected_pair() { return Error(msg::expected_pair); }

// The new list (value).
inline Value wrapped(Value value) { return Value::pair(std::move(value), Value()); }

// The value of the global i1, read from the global bindings at this use.
inline Result<Value> i1(Evaluator& evaluator) { return host::global_value(evaluator, "i1"); }

// The cell after [count] cells of [items] when [items] has that many, null
// when it ends first; "expected a pair" when a walked tail is another atom.
// The answer points into [items].
Result<Value const*> cut_tail(Value const& items, Value const& count);

// The remainder of |n| by |d| (a tail of [n]), as unary-divmod computes it
// but without building the quotient.
Result<Value> remainder(Value const& n, Value const& d);

} // namespace vorl::compiled::numbers::detail
