// The signature shared by every native entry: the compiled-function table,
// host closures that carry an entry, and the machine that calls them.
#pragma once

#include <span>

namespace vorl {
class Value;
}

namespace vorl::eval {
class Evaluator;
}

namespace vorl::eval::base {

// What a native entry answers: a value, a step, a fold, an error text or a
// decline (interpret instead). Defined with the machine.
struct NativeOutcome;

using NativeEntry = NativeOutcome (*)(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::eval::base
