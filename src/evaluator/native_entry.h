// The signature shared by every native entry: the compiled-function table,
// host closures that carry an entry, and the machine that calls them.
#pragma once

#include "value/forward.h"

#include <span>

namespace vorl::machine {
// What a native entry answers: a value, a step, a fold, an error text or a
// decline (interpret instead). Defined with the machine.
struct NativeOutcome;
}

namespace vorl::evaluator {

class Evaluator;

using NativeEntry = machine::NativeOutcome (*)(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::evaluator
