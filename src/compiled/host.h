// What compiled code asks of the evaluator it runs on, and nothing more: the
// global table read by name, the literal vector, calls that run Bel code on
// the host machine, the stamp that tells whether the library has changed
// meanwhile, the indexes over globe and the Bel stack, and the library
// guards the planners consult. Translations include this and not
// evaluator/evaluator.h; only attach, activation and the planner's cache
// keeper work on the evaluator's state itself.
#pragma once

#include "compiled/forward.h"
#include "evaluator/stamp.h"
#include "support/result.h"
#include "value/value.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::compiled::host {

// The value of the global [name], null when it is unbound. The pointer stays
// valid until the next insert into the global table.
Value const* find_global(Evaluator& evaluator, std::string_view name);
Value const* find_global(Evaluator& evaluator, Name const& name);
// The same, failing with "unbound symbol: NAME".
Result<Value> global_value(Evaluator& evaluator, std::string_view name);
Result<Value> global_value(Evaluator& evaluator, Name const& name);

// The literal vector the compiled library's entries read (compiled/literal_slots.h:
// literal and lit::Slot).
std::span<Value const> literals(Evaluator& evaluator);
// The value in slot [slot] of that vector; nil when it is shorter.
Value literal(Evaluator& evaluator, size_t slot);

// Applies the global [name] to [arguments] on the host machine; fails with
// "missing runtime function: NAME" when it is not bound.
Result<Value> runtime_call(Evaluator& evaluator, std::string_view name, std::vector<Value> arguments);
// Applies [function] to [arguments] on the host machine.
Result<Value> apply(Evaluator& evaluator, Value const& function, std::vector<Value> arguments);
// Runs the host machine from [step] in a new empty scope.
Result<Value> run_step(Evaluator& evaluator, Step step);
// The text a user sees for the Bel error value [value].
std::string error_text(Evaluator& evaluator, Value value);
// The operations of the primitive vorl/repl-host, applied to [arguments];
// fails when the program installed none.
Result<Value> repl_host(Evaluator& evaluator, std::span<Value const> arguments);

// The stamp a fast path made now carries, and whether [stamp] still holds:
// neither the library data nor the global bindings have changed since.
evaluator::NativeStamp native_stamp(Evaluator& evaluator);
bool still_holds(Evaluator& evaluator, evaluator::NativeStamp stamp);

// The entry (NAME . VALUE) of [name] in [environment] from the index of
// globe's list, or none when the index cannot answer.
std::optional<Value> public_cell(Evaluator& evaluator, Value const& name, Value const& environment);
// The innermost dynamic binding cell of [variable] on the Bel stack [stack]
// from the stack index: the cell, nil, or none when the index cannot answer.
std::optional<Value> stack_binding(Evaluator& evaluator, Value const& variable, Value const& stack, Value const& smark);

// Whether the compiled library is active and its stamp still holds.
bool compiler_active(Evaluator& evaluator);
// Whether [globe] still binds every library definition the host relies on,
// or everything the library function [name] reaches, as the library did.
bool library_holds(Evaluator& evaluator, Value const& globe);
bool library_function_holds(Evaluator& evaluator, std::string_view name, Value const& globe);

} // namespace vorl::compiled::host
