// The names compiled code takes from the layers below it.
#pragma once

#include "machine/forward.h"
#include "machine/step.h"
#include "value/symbols.h"

namespace vorl::compiled {

using evaluator::Closure;
using evaluator::Evaluator;
using evaluator::GlobalBindings;
using evaluator::NativeEntry;
using evaluator::Scope;
using machine::ArgumentVector;
using machine::Fold;
using machine::NativeOutcome;
using machine::Step;
using value::constant;
using value::Primitive;

namespace sym = value::sym;

} // namespace vorl::compiled
