// Closure: a host closure, made by the host form vorl-closure or by the image
// decoder, shared by values and compared by identity. The native-entry fields
// are written together by the compiled-library attachment and are meaningful
// only while native_entry is set; the caller checks both stamps against the
// evaluator's counters before calling the entry.
#pragma once

#include "value/value.h"
#include "support/cell_pool.h"
#include "support/ref_counted.h"
#include "evaluator/native_entry.h"
#include "evaluator/program.h"
#include "evaluator/scope.h"
#include "evaluator/stamp.h"

#include <cstddef>
#include <cstdint>

namespace vorl::evaluator {

// A decoded image makes closures by the hundred: they come from a cell pool.
struct Closure : public RefCounted<Closure>
    , public support::PoolAllocated<Closure> {
    Closure(Value params, Value body, Ref<Scope> scope, RefPtr<evaluator::Program> program = nullptr)
        : params(std::move(params))
        , body(std::move(body))
        , scope(std::move(scope))
        , program(std::move(program))
    {
    }
    Closure(Closure const&) = delete;
    Closure& operator=(Closure const&) = delete;

    // The parameter form as written; examined only when applied.
    Value params;
    Value body;
    // The scope captured when the closure was made.
    Ref<Scope> scope;

    evaluator::NativeEntry native_entry { nullptr };
    NativeStamp native_stamp;
    size_t min_arguments { 0 };
    size_t max_arguments { 0 };

    // The compiled body, stamped with its own library-mutation count.
    RefPtr<evaluator::Program> program;

    // Unique among the closures of the process, never 0: what a scope
    // bound for this closure's parameters records (Scope::set_layout).
    uint64_t const serial { next_serial() };

    // The mark of a walk in progress; clear between walks.
    bool visit_mark { false };

    static void last_release(Closure* closure);

private:
    static uint64_t next_serial();
};

} // namespace vorl::evaluator

namespace vorl::value {

inline evaluator::Closure& Value::as_closure() const
{
    assert(is_closure());
    return static_cast<evaluator::Closure&>(*object_pointer());
}

} // namespace vorl::value
