// The names the machine takes from the layers below it.
#pragma once

#include "evaluator/forward.h"
#include "value/symbols.h"
#include "evaluator/native_entry.h"
#include "evaluator/program.h"

namespace vorl::machine {

using evaluator::Closure;
using evaluator::Code;
using evaluator::ControlForm;
using evaluator::Evaluator;
using evaluator::GlobalBindings;
using evaluator::NativeEntry;
using evaluator::Program;
using evaluator::Scope;
using evaluator::TemplateCall;
using evaluator::TemplateOperand;
using value::HostExpansion;
using value::ImmediateCall;
using value::ValueTag;
using value::Primitive;

namespace sym = value::sym;

} // namespace vorl::machine
