// The host evaluation machine's step handlers, shared by the files of the
// machine: machine.cpp (the loop, Eval, Return, Template), apply.cpp
// (operators, arguments, closures, folds) and frame_free.cpp (the paths that
// evaluate small expressions without frames).
//
// Handlers work on the machine's current step in place and answer false when
// the run fails, with the message in Machine::error; nothing on the stack
// sees a failure, it ends the whole run.
#pragma once

#include "machine/forward.h"
#include "value/value.h"
#include "machine/frames.h"
#include "evaluator/program.h"
#include "value/primitive.h"
#include "evaluator/evaluator.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace vorl::evaluator {
class Evaluator;
}

namespace vorl::machine {

// The failure of an unbound symbol.
std::string unbound_symbol(Name const& name);

bool eval_form(Evaluator& evaluator, Machine& machine);
bool deliver(Evaluator& evaluator, Machine& machine);
bool run_template(Evaluator& evaluator, Machine& machine);
bool apply_step(Evaluator& evaluator, Machine& machine);
bool fold_step(Evaluator& evaluator, Machine& machine);
// Evaluates the compiled arm of a Code step as an Eval step would its form.
bool eval_code(Evaluator& evaluator, Machine& machine);

// Applies an evaluated operator to the unevaluated operands of the call at
// [site]: macros get the forms, everything else their values.
bool apply_operator(Evaluator& evaluator, Machine& machine, Value function, Value const& site, ArgumentVector&& operands);
// Evaluates the operand forms of [arguments] from [index] on, in place and
// without frames where it can, then applies [function].
bool next_argument(Evaluator& evaluator, Machine& machine, Value function, ArgumentVector&& arguments, size_t index);
// Calls a primitive and returns its value.
bool finish_native_call(Evaluator& evaluator, Machine& machine, Primitive primitive, ArgumentVector&& arguments);

// The continuation of a fold, delivered by apply.cpp; the frame is already
// popped.
bool continue_fold(Evaluator& evaluator, Machine& machine, Frame&& frame);

// Starts a control form; a branch first tries its test without a frame.
bool start_control(Evaluator& evaluator, Machine& machine, ControlForm const& control);
bool start_branch(Evaluator& evaluator, Machine& machine, Value const& test, Value const& then, Value const& otherwise);
// The same for the Branch of [program], continuing with a compiled arm when
// the test needs no frame.
bool start_general_program_branch(Evaluator& evaluator, Machine& machine, Program const& program);
[[gnu::always_inline]] inline bool start_program_branch(Evaluator& evaluator, Machine& machine, Program const& program)
{
    Value const& test = program.control().test();
    if (!test.is_symbol() || machine.depth > MAX_FRAME_FREE_DEPTH)
        return start_general_program_branch(evaluator, machine, program);
    // A variable test, the most frequent, looked up where it was found last
    // time: the lookup the frame-free path makes.
    Value const* value = evaluator.find_symbol(*machine.scope, test.as_name(), program.test_bits(), program.test_hint(), program.test_global());
    if (!value)
        return machine.fail_unbound(test.as_name());
    machine.set_code(program.arm(value->is_true()), program);
    return true;
}

// The answer of a frame-free path: a value, a decline (the machine
// evaluates the form the ordinary way) or a failure of the run.
enum class Attempt : uint8_t {
    Done,
    Decline,
    Failure,
};

// The last macro name looked up during one template attempt.
struct HeadCache {
    Name const* name { nullptr };
    Value value;
};

Attempt try_native_expression(Evaluator& evaluator, Value const& form, Scope const& scope, unsigned budget, Value& out, std::string& error);
Attempt try_template(Evaluator& evaluator, TemplateCall& call, Scope const& scope, HeadCache& heads, Value& out, std::string& error);
Attempt try_template_operand(Evaluator& evaluator, TemplateOperand const& operand, Scope const& scope, HeadCache& heads, Value& out, std::string& error);
// The id of the primitive [name] resolves to when it is one of id, type,
// join, car and cdr; UNRESOLVED otherwise.
uint8_t resolve_template_primitive(Evaluator& evaluator, Name const& name);

// [name] is exactly [text]; the constant length lets the compiler inline the
// comparison on these hot paths.
template<size_t N>
inline bool name_is(Name const& name, char const (&text)[N])
{
    return name.length() == N - 1 && std::memcmp(name.characters(), text, N - 1) == 0;
}

// [value] is the symbol lit.
inline bool is_lit(Value const& value)
{
    return value.is_symbol() && name_is(value.as_name(), "lit");
}


} // namespace vorl::machine
