// The compiled sort by unary keys that plans put in place of (sort < LIST),
// (sort > LIST) and sorts by length on a list known when the plan is made.
// Each function translates the Bel definition of its name: items are keyed
// (the numerator count of a number, or a count of the item's spine), inserted
// in input order in front of the first keyed item they strictly beat, and
// unkeyed again, so equal keys keep their input order.
#pragma once

#include "compiled/forward.h"
#include "machine/step.h"
#include "support/result.h"
#include "value/value.h"

#include <span>

namespace vorl::compiled::reader {

// (items count): one new t in front of [count] for every pair of [items].
Result<Value> vorl_sort_length_count(std::span<Value const> arguments);
// (value by-length): the length count of [value], or its numerator count.
Result<Value> vorl_sort_key(std::span<Value const> arguments);
// (entry ordered descending): [ordered] with [entry] inserted.
Result<Value> vorl_sort_insert_key(std::span<Value const> arguments);
// (ordered): the items of the keyed items of [ordered], in order.
Result<Value> vorl_sort_values(std::span<Value const> arguments);
// (items ordered descending by-length): the items sorted.
Result<Value> vorl_sort_keyed(std::span<Value const> arguments);

// The entry of vorl/sort-known-keys (items descending by-length).
NativeOutcome entry_sort_known_keys(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::compiled::reader
