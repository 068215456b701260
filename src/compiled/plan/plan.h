// The public plan compiler's entry, which the program installs as the plan
// hook of its evaluators: top-level evaluation asks it for the plan of each
// pair form while the compiled library is active (compiled/plan/planner.h).
#pragma once

#include "compiled/forward.h"
#include "value/value.h"

#include <optional>

namespace vorl::compiled::plan {

// The plan of the top-level [form], or none; never fails.
std::optional<Value> make_public_plan(Evaluator& evaluator, Value form);

} // namespace vorl::compiled::plan
