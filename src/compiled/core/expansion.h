// The bootstrap expansion helpers as native translations (expansion.cpp):
// each answers what the library's Bel definition of the same name answers.
#pragma once

#include "compiled/forward.h"
#include "value/value.h"
#include "support/result.h"

#include <span>

namespace vorl::compiled::core {

// (name bindings): the first cell of [bindings] whose car is identical to
// [name], the very cell; nil when there is none.
Result<Value> bootstrap_global_cell(std::span<Value const> arguments);
Result<Value> bootstrap_global_cell(Value const& name, Value const& bindings);
// The nested vorl-branch form of the whole clause list [clauses].
Result<Value> bootstrap_expand_if_rest(Value const& clauses);
// (parameters): t for a symbol, or a chain of non-nil symbols ending in a
// symbol or nil; nil otherwise.
Result<Value> bootstrap_parameter_list_p(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::compiled::core
