// The host machine's data: pending frames, their continuations, the operand
// pool and the current step.
//
// Frames live by value in one vector and are referred to by index only: a
// handler that pushes may reallocate the vector, so nothing holds a Frame&
// across a push. A frame keeps the scope and depth to restore when a value is
// delivered to it; closure calls change the scope without a frame, which is
// what lets tail calls run in constant frame space.
#pragma once

#include "machine/forward.h"
#include "value/value.h"
#include "support/ref_counted.h"
#include "evaluator/program.h"
#include "machine/step.h"
#include "evaluator/scope.h"
#include "os/source.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorl::machine {

// What a frame does with the value delivered to it.
enum class Continuation : uint8_t {
    FoldNext,          // fold: next turn of the loop
    ApplyOperator,     // vector = operand forms, first = call-site pair: apply the value
    NextArgument,      // vector = arguments, first = operator, index: store and go on
    Branch,            // first = then, second = else
    TemplateFirst,     // call, number = stamp: start the second operand
    TemplateSecond,    // first = first value, call, number = stamp: call the primitive
    HostCallArguments, // first = argument-list form: evaluate it
    HostCallApply,     // first = function: apply it to the list's elements
    StaticExpansion,   // first = macro, second = call-site pair, number = generation: cache
    EvaluateResult,    // evaluate the value (an ordinary macro's expansion)
    AtSource,          // first = body: switch the current source, evaluate the body
    RestoreSource,     // source = saved current source: put it back
};

struct Frame {
    Frame(Continuation continuation, Ref<Scope> scope, uint64_t depth)
        : continuation(continuation)
        , scope(std::move(scope))
        , depth(depth)
    {
    }

    Continuation continuation;
    uint32_t index { 0 };
    uint64_t number { 0 };
    Value first;
    Value second;
    ArgumentVector vector;
    RefPtr<TemplateCall> call;
    std::unique_ptr<Fold> fold;
    RefPtr<os::source::Source> source;
    // Made current again, with depth, when the frame is popped.
    Ref<Scope> scope;
    uint64_t depth;
};

// The machine depth limits. Depth counts pending frames from 0 on every entry.
//
// Frames are heap data, so the limit is not about the C++ stack: it makes a
// runaway host recursion (a library helper recursing on cyclic or huge data)
// end with msg::depth_exceeded instead of exhausting memory, and it is the limit
// every Bel program observes, so the shortcuts below must never change where
// it is met.
inline constexpr uint64_t MAX_DEPTH = 2047;

// Budget for try_native_expression: nesting levels below the top. The attempt
// recurses on the C++ stack, once per level, so the budget keeps it shallow;
// deeper forms are evaluated with frames.
inline constexpr unsigned NATIVE_EXPRESSION_BUDGET = 8;

// Frame-free attempts for arguments and branch tests: at most this depth. An
// attempt evaluates up to NATIVE_EXPRESSION_BUDGET levels without frames,
// where the framed evaluation pushes a frame for the form, one per level
// below it, and needs one more to apply at the bottom: starting this far
// below MAX_DEPTH, an attempt cannot succeed where the framed evaluation
// would have failed.
inline constexpr uint64_t MAX_FRAME_FREE_DEPTH = MAX_DEPTH - (NATIVE_EXPRESSION_BUDGET + 2);
// Frame-free template attempts for compiled bodies: below this depth, for the
// same reason, since one attempt runs up to TEMPLATE_BUDGET nested templates.
inline constexpr uint64_t TEMPLATE_ATTEMPT_DEPTH = MAX_DEPTH - evaluator::TEMPLATE_BUDGET;
// Frames left below a native entry: a translation runs only where its
// interpreted definition, which nests frames of its own, would have had room
// too; deeper, the definition runs and meets the limit itself. A chosen
// allowance, not a bound on any definition's nesting.
inline constexpr uint64_t NATIVE_ENTRY_ROOM = 148;
// Native entries: called at most at this depth.
inline constexpr uint64_t MAX_NATIVE_DEPTH = MAX_DEPTH - NATIVE_ENTRY_ROOM;

// Each shortcut stops below the limit, and a native entry, which stands for a
// whole body, stops where that body's own template attempt could still be
// made, and so its frame-free attempts too.
static_assert(MAX_NATIVE_DEPTH < TEMPLATE_ATTEMPT_DEPTH && TEMPLATE_ATTEMPT_DEPTH < MAX_FRAME_FREE_DEPTH
    && MAX_FRAME_FREE_DEPTH < MAX_DEPTH);

struct Machine {
    explicit Machine(Ref<Scope> scope, uint64_t depth)
        : scope(std::move(scope))
        , depth(depth)
    {
    }

    std::vector<Frame> frames;
    // Spare operand vectors, last in first out; absent until the first
    // operand list is read.
    std::vector<ArgumentVector> pool;
    bool has_pool { false };
    Ref<Scope> scope;
    uint64_t depth;
    Step step;
    // The failure that ends the run.
    std::string error;

    // Spare vectors kept, and the largest capacity worth keeping: operand
    // lists of up to 8 elements cover nearly every call, and 16 spares bound
    // what a finished run holds on to.
    static constexpr size_t POOL_LIMIT = 16;
    static constexpr size_t POOLED_CAPACITY = 8;

    // Pushes a frame holding [continuation], the current scope and depth,
    // and raises the depth. The reference is valid until the next push.
    Frame& push(Continuation continuation)
    {
        Frame& frame = frames.emplace_back(continuation, scope, depth);
        ++depth;
        return frame;
    }

    // An empty vector from the pool (creating the pool), or a new one.
    ArgumentVector take_vector()
    {
        if (pool.empty()) {
            if (!has_pool) {
                has_pool = true;
                pool.reserve(POOL_LIMIT);
            }
            return {};
        }
        ArgumentVector vector = std::move(pool.back());
        pool.pop_back();
        return vector;
    }
    // The elements of the proper list [list] in a pooled vector; fails with
    // "expected a proper list" (also for a cyclic list).
    bool read_operands(Value const& list, ArgumentVector& out);
    // Gives [vector] back to the pool when it qualifies, else frees it.
    void recycle_operands(ArgumentVector&& vector)
    {
        if (!has_pool || pool.size() >= POOL_LIMIT || vector.capacity() == 0 || vector.capacity() > POOLED_CAPACITY) {
            ArgumentVector released = std::move(vector);
            return;
        }
        vector.clear();
        pool.push_back(std::move(vector));
    }

    bool fail(std::string message)
    {
        error = std::move(message);
        return false;
    }
    // The same out of line, so the hot paths that may fail stay small.
    [[gnu::cold, gnu::noinline]] bool fail(char const* message);
    // Fails with the message of the unbound symbol [name].
    [[gnu::cold, gnu::noinline]] bool fail_unbound(Name const& name);

    void set_return(Value value)
    {
        step.kind = Step::Kind::Return;
        step.value = std::move(value);
    }
    void set_eval(Value form)
    {
        step.kind = Step::Kind::Eval;
        step.value = std::move(form);
    }
    void set_apply(Value function, ArgumentVector&& arguments)
    {
        step.kind = Step::Kind::Apply;
        step.value = std::move(function);
        step.arguments = std::move(arguments);
    }
    void set_code(Code const& code, Program const& program)
    {
        step.kind = Step::Kind::Code;
        step.code = &code;
        // The step may still hold [program] from the last Code step.
        if (step.program.ptr() != &program)
            hold_program(program);
    }
    [[gnu::noinline]] void hold_program(Program const& program);
    void set_template(RefPtr<TemplateCall> call, uint64_t stamp)
    {
        step.kind = Step::Kind::Template;
        step.call = std::move(call);
        step.stamp = stamp;
    }
};

} // namespace vorl::machine
