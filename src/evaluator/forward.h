// Forward declarations of the evaluator state, and the names this layer
// takes from the value layer.
#pragma once

#include "value/forward.h"
#include "value/primitive.h"

namespace vorl::evaluator {

class Evaluator;
class GlobalBindings;
struct GlobalCacheEntry;
class Scope;
struct Closure;

using value::HostExpansion;
using value::ImmediateCall;
using value::Primitive;

} // namespace vorl::evaluator
