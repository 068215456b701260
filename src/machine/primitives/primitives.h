// Calling host primitives: the dispatcher with its arity rules, and the five
// primitives (id, type, join, car, cdr) that the frame-free paths call
// directly, without building a Result.
#pragma once

#include "machine/forward.h"
#include "value/value.h"
#include "support/result.h"
#include "value/symbols.h"
#include "value/bel_data.h"
#include "value/primitive.h"

#include <span>

namespace vorl::machine {

// Calls [primitive] with [arguments]: checks the count ("too many arguments
// to bootstrap primitive", "load expects one path string"), treats missing
// arguments as nil and dispatches.
Result<Value> call_primitive(Primitive primitive, Evaluator& evaluator, std::span<Value const> arguments);

// The most arguments a primitive takes; 0 for those checked elsewhere.
inline size_t arity(Primitive primitive)
{
    switch (primitive) {
    case Primitive::type:
    case Primitive::car:
    case Primitive::cdr:
    case Primitive::err:
    case Primitive::sym:
    case Primitive::nom:
    case Primitive::rdb:
    case Primitive::cls:
    case Primitive::stat:
    case Primitive::sys:
    case Primitive::vorl_read_line:
    case Primitive::vorl_codex_turn:
        return 1;
    case Primitive::id:
    case Primitive::join:
    case Primitive::xdr:
    case Primitive::vorl_bind:
    case Primitive::xar:
    case Primitive::wrb:
    case Primitive::ops:
    case Primitive::vorl_primitive_result:
    case Primitive::vorl_write_text:
        return 2;
    default:
        return 0;
    }
}

// Primitives id to cdr (ids 0 to 4) on [first] and [second] (nil when not
// given). False only for car or cdr of an atom other than nil, which fails
// with "expected a pair".
inline bool call_core_primitive(Primitive primitive, Value const& first, Value const& second, Value& out)
{
    switch (primitive) {
    case Primitive::id:
        out = value::truth(value::identical(first, second));
        return true;
    case Primitive::type:
        if (first.is_nil() || first.is_symbol())
            out = value::constant(sym::symbol);
        else if (first.is_character())
            out = value::constant(sym::char_);
        else if (first.is_stream())
            out = value::constant(sym::stream);
        else
            out = value::constant(sym::pair);
        return true;
    case Primitive::join:
        out = Value::pair(first, second);
        return true;
    case Primitive::car:
    case Primitive::cdr:
        if (first.is_pair()) {
            out = primitive == Primitive::car ? first.car() : first.cdr();
            return true;
        }
        if (first.is_nil()) {
            out = Value();
            return true;
        }
        return false;
    default:
        return false;
    }
}

inline bool is_core_primitive(Primitive primitive)
{
    return static_cast<uint8_t>(primitive) <= static_cast<uint8_t>(Primitive::cdr);
}

// The handlers of primitives whose work belongs to other modules; each is
// the one place where that module plugs in.
Result<Value> primitive_load(Evaluator& evaluator, std::span<Value const> arguments);
Result<Value> primitive_repl_host(Evaluator& evaluator, std::span<Value const> arguments);
Result<Value> primitive_source(Evaluator& evaluator, std::span<Value const> arguments);
Result<Value> primitive_fast_library(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::machine
