// What the planners share: the symbols they quote, car and cdr as compiled
// code takes them, the type tests of the compiled predicates, and the
// elements of the planning context.
#pragma once

#include "value/pair.h"
#include "value/value.h"
#include "support/result.h"
#include "value/symbols.h"
#include "compiled/forward.h"

namespace vorl::compiled::plan {

// Indices of the symbols of CONSTANTS that the planners use.
enum Symbol : size_t {
    EQUAL = 0,
    FIND = 1,
    MAP = 2,
    LET = 3,
    LIST = 4,
    OR = 11,
    APPLY = 12,
    QUOTE = 13,
    IF = 14,
    FN = 15,
    LIT = 16,
    PRIM = 17,
    ID = 18,
    T = 19,
    VORL_CLOSURE = 20,
    DYN = 21,
    LOOKUP_BUDGET = 22,
    SELF = 23,
    TARGET = 24,
    NOF = 25,
    DISCARD = 26,
    DO = 29,
    CAR = 30,
    CDR = 31,
    ASSIGNED = 35,
    TYPE = 36,
    VORL_BRANCH = 38,
    THROW = 39,
    JOIN = 44,
    CALLBACK_FIRST = 48,
    PATTERN = 50,
    SUBJECT = 51,
    SYMBOL = 52,
    CHAR = 53,
    STREAM = 54,
    NUMBER = 55,
    FORMS = 56,
    O = 66,
};

inline Value symbol(Symbol index) { return constant(index); }

// [value] is the constant symbol [index] (by text, as Bel id compares).
inline bool is(Value const& value, Symbol index) { return value.is_symbol(constant(index).symbol_text()); }

inline Result<Value> car(Value const& value) { return pair_field(value, true); }
inline Result<Value> cdr(Value const& value) { return pair_field(value, false); }

// The type tests of the compiled predicates: host closures and primitives
// have the type pair.
inline bool is_pair(Value const& value) { return value.is_pair() || value.is_closure() || value.is_primitive(); }
inline bool is_atom(Value const& value) { return !is_pair(value); }

// The compiled literal on an atom: t, nil, o, apply, a character or a stream.
inline bool is_literal_atom(Value const& value)
{
    if (value.is_nil() || value.is_character() || value.is_stream())
        return true;
    return value.is_symbol() && (is(value, T) || is(value, O) || is(value, APPLY));
}

inline Value truth(bool value) { return value ? symbol(T) : Value(); }

// The planning context, (globe forms libfns lookup-fuel guard).
inline Result<Value> context_globe(Value const& ctx) { return car(ctx); }
inline Result<Value> context_forms(Value const& ctx) { return car(TRY(cdr(ctx))); }
inline Result<Value> context_libfns(Value const& ctx) { return car(TRY(cdr(TRY(cdr(ctx))))); }
inline Result<Value> context_lookup_fuel(Value const& ctx) { return car(TRY(cdr(TRY(cdr(TRY(cdr(ctx))))))); }
inline Result<Value> context_guard(Value const& ctx) { return car(TRY(cdr(TRY(cdr(TRY(cdr(TRY(cdr(ctx))))))))); }

} // namespace vorl::compiled::plan
