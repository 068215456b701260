// Native entries of the library functions that plans call with a host
// closure: vorl/compiled-map, vorl/compiled-find and
// vorl/repeat-compiled-body. Each applies its function argument on a nested
// run of the host machine, in the order the definition does, and answers what
// the definition answers, errors included. When a call of that function
// changes the library or the global bindings, the rest of the work goes to
// the definitions now bound, as the interpreted definition would look them up.
// Nested runs are bounded: past a few levels of such loops inside one
// another, or on a count too long for the definition's own recursion, the
// entry declines and the definition is interpreted.
#pragma once

#include "compiled/forward.h"
#include "machine/step.h"

#include <span>

namespace vorl::compiled::plan {

// (function lists): the function on the heads of all lists while none is
// empty, the results in order.
NativeOutcome entry_compiled_map(Evaluator& evaluator, std::span<Value const> arguments);
// (predicate items): the first item the predicate accepts, or nil.
NativeOutcome entry_compiled_find(Evaluator& evaluator, std::span<Value const> arguments);
// (count body): the values of |count| calls of body, in call order.
NativeOutcome entry_repeat_compiled_body(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::compiled::plan
