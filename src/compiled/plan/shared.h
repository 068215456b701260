// What the planners share: the symbols they quote, car and cdr as compiled
// code takes them, the type tests of the compiled predicates, and the
// elements of the planning context.
#pragma once

#include "compiled/forward.h"
#include "compiled/fields.h"
#include "support/result.h"
#include "value/bel_data.h"
#include "value/pair.h"
#include "value/symbols.h"
#include "value/value.h"

namespace vorl::compiled::plan {

using value::truth;

// The type tests of the compiled predicates: host closures and primitives
// have the type pair.
using value::has_pair_type;
inline bool is_atom(Value const& value) { return !has_pair_type(value); }

// The compiled literal on an atom: t, nil, o, apply, a character or a stream.
inline bool is_literal_atom(Value const& value)
{
    if (value.is_nil() || value.is_character() || value.is_stream())
        return true;
    return value.is_symbol() && (is_symbol(value, sym::t) || is_symbol(value, sym::o) || is_symbol(value, sym::apply));
}

// The planning context, (globe forms libfns lookup-fuel guard).
inline Result<Value> context_globe(Value const& ctx) { return car(ctx); }
inline Result<Value> context_forms(Value const& ctx) { return car(TRY(cdr(ctx))); }
inline Result<Value> context_libfns(Value const& ctx) { return car(TRY(cdr(TRY(cdr(ctx))))); }
inline Result<Value> context_lookup_fuel(Value const& ctx) { return car(TRY(cdr(TRY(cdr(TRY(cdr(ctx))))))); }
inline Result<Value> context_guard(Value const& ctx) { return car(TRY(cdr(TRY(cdr(TRY(cdr(TRY(cdr(ctx))))))))); }

} // namespace vorl::compiled::plan
