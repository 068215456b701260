// What the host machine does next (Step), the boxed state of a host-driven
// fold (Fold), and what a native entry answers (NativeOutcome).
//
// A Step is the machine's single "register": exactly one is current, and a
// native entry may hand one back to replace it, so compiled code can continue
// by applying a Bel function without a frame (the reference evaluator's loop
// runs that way).
#pragma once

#include "machine/forward.h"
#include "value/value.h"
#include "support/ref_counted.h"
#include "evaluator/native_entry.h"
#include "evaluator/program.h"
#include "evaluator/closure.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorl::machine {

// Operand forms of a call, overwritten in place by their values.
using ArgumentVector = std::vector<Value>;

// One repl-fold loop run by the machine: (repl-fold function state items)
// applies function to (state, first item) and continues with the rest.
struct Fold {
    Value function;
    Value state;
    Value items;
    // The (cdr items) form of the live repl-fold body, the very object; the
    // interpreted definition resumes by evaluating it after a decline.
    Value body_literal;
    Ref<Closure> fold_closure;
    evaluator::NativeStamp stamp;
};

struct Step {
    enum class Kind : uint8_t {
        Fold,
        Return,
        Eval,
        Apply,
        Template,
        Code,
    };

    Kind kind { Kind::Return };
    // Return: the value; Eval: the form; Apply: the operator.
    Value value;
    // Apply: the argument values.
    ArgumentVector arguments;
    // Fold: the loop.
    std::unique_ptr<Fold> fold;
    // Template: the call and the library-mutation count it was compiled at.
    RefPtr<TemplateCall> call;
    uint64_t stamp { 0 };
    // Code: a compiled arm of [program], which keeps it alive.
    evaluator::Code const* code { nullptr };
    RefPtr<Program> program;

    static Step returning(Value value)
    {
        Step step;
        step.value = std::move(value);
        return step;
    }
    static Step evaluating(Value form)
    {
        Step step;
        step.kind = Kind::Eval;
        step.value = std::move(form);
        return step;
    }
    static Step applying(Value function, ArgumentVector arguments)
    {
        Step step;
        step.kind = Kind::Apply;
        step.value = std::move(function);
        step.arguments = std::move(arguments);
        return step;
    }
    static Step folding(std::unique_ptr<Fold> fold)
    {
        Step step;
        step.kind = Kind::Fold;
        step.fold = std::move(fold);
        return step;
    }
    static Step templating(Ref<TemplateCall> call, uint64_t stamp)
    {
        Step step;
        step.kind = Kind::Template;
        step.call = std::move(call);
        step.stamp = stamp;
        return step;
    }
};

// A native entry's answer: a step to continue with (a Return step carries
// the call's value), an error text that fails the run, or a decline after
// which the closure is interpreted as if it had no entry.
struct NativeOutcome {
    enum class Kind : uint8_t {
        Continue,
        Failure,
        Decline,
    };

    Kind kind { Kind::Decline };
    Step step;
    std::string error;

    static NativeOutcome value(Value value) { return next(Step::returning(std::move(value))); }
    static NativeOutcome next(Step step)
    {
        NativeOutcome outcome;
        outcome.kind = Kind::Continue;
        outcome.step = std::move(step);
        return outcome;
    }
    static NativeOutcome failure(std::string message)
    {
        NativeOutcome outcome;
        outcome.kind = Kind::Failure;
        outcome.error = std::move(message);
        return outcome;
    }
    static NativeOutcome decline() { return {}; }
};

} // namespace vorl::machine
