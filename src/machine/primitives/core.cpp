// The dispatcher of the host primitives and the primitives that work on Bel
// data and the evaluator's counters: the axioms id, type, join, car, cdr,
// xar, xdr, and err, sym, nom, coin, vorl-bind and vorl/primitive-result.
// The stream, shell and Codex primitives live in streams.cpp; load and the
// families vorl/repl-host, vorl/source and vorl/fast-library in their own
// modules.
#include "machine/primitives/primitives.h"
#include "support/messages.h"

#include "machine/primitives/streams.h"
#include "machine/step.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"
#include "support/entropy.h"

#include <cstring>

namespace vorl::machine {

namespace {

// Both xar and xdr end here, with [car] choosing the half to overwrite. The cell is changed in
// place, so every holder of the pair sees the new value, and the answer is the value stored, not
// the pair.
Result<Value> store(Evaluator& evaluator, Value const& pair, Value const& value, bool car)
{
    if (!pair.is_pair())
        return Error(msg::expected_pair);
    Pair& cell = pair.as_pair();
    if (car)
        cell.set_car(value);
    else
        cell.set_cdr(value);
    // A watched half has the stack index cleared after the write, so nothing indexed before the
    // store is used after it.
    if (cell.watched(car)) {
        evaluator.stack_index().clear();
        evaluator.note_watched_store();
    }
    // Noted for each successful store, watched or not, and only once the cell holds its new value.
    evaluator.note_pair_store(cell);
    return value;
}

Result<Value> primitive_vorl_bind(Evaluator& evaluator, std::span<Value const> arguments)
{
    // The count is checked here because call_primitive rejects only surplus arguments: a missing
    // value is an error, not a binding to nil.
    if (arguments.size() != 2 || !arguments[0].is_symbol())
        return Error(msg::vorl_bind_expects_symbol_and_value);
    evaluator.bind_global(Ref<Name>(arguments[0].as_name()), arguments[1]);
    return arguments[1];
}

Result<Value> primitive_sym(Value const& string)
{
    std::string text = TRY(value::bel_text(string));
    // The text nil gives the empty value rather than a symbol of that name; primitive_nom makes
    // the matching exception in the other direction.
    if (text == "nil")
        return Value();
    return value::symbol(text);
}

Result<Value> primitive_nom(Value const& name)
{
    if (name.is_nil())
        return value::text_value("nil");
    if (!name.is_symbol())
        return Error(msg::nom_expects_symbol);
    return value::text_value(name.symbol_text());
}

// SipHash-1-3 of [length] bytes under the keys [k0], [k1].
uint64_t siphash13(uint64_t k0, uint64_t k1, unsigned char const* bytes, size_t length)
{
    uint64_t v0 = 0x736f6d6570736575ull ^ k0;
    uint64_t v1 = 0x646f72616e646f6dull ^ k1;
    uint64_t v2 = 0x6c7967656e657261ull ^ k0;
    uint64_t v3 = 0x7465646279746573ull ^ k1;
    auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    auto round = [&] {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    };
    // Each whole group of eight bytes is read as a little-endian word and mixed in with one round,
    // the 1 of SipHash-1-3.
    size_t index = 0;
    for (; index + 8 <= length; index += 8) {
        uint64_t word = 0;
        for (int byte = 0; byte < 8; ++byte)
            word |= uint64_t(bytes[index + byte]) << (8 * byte);
        v3 ^= word;
        round();
        v0 ^= word;
    }
    // The closing word carries the low byte of the length on top and the zero to seven leftover
    // bytes below. For the single zero byte primitive_coin passes, it is 1 << 56.
    uint64_t last = uint64_t(length & 0xff) << 56;
    for (size_t byte = 0; index + byte < length; ++byte)
        last |= uint64_t(bytes[index + byte]) << (8 * byte);
    v3 ^= last;
    round();
    v0 ^= last;
    // Finalization: the three rounds are the 3 of SipHash-1-3.
    v2 ^= 0xff;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// The per-thread random key pair: drawn from the system once, and each draw
// hands out the current pair and then advances the first key.
std::pair<uint64_t, uint64_t> draw_random_keys()
{
    // The initializer runs on a thread's first draw. Each thread has its own pair, so advancing it
    // needs no lock.
    thread_local std::pair<uint64_t, uint64_t> keys = [] {
        uint64_t first = support::random_word();
        return std::pair { first, support::random_word() };
    }();
    auto drawn = keys;
    ++keys.first;
    return drawn;
}

// Hashes one fixed byte under fresh keys and keeps the lowest bit. The input never changes, so the
// variation between tosses comes from the keys alone.
Value primitive_coin()
{
    auto [k0, k1] = draw_random_keys();
    unsigned char const zero = 0;
    return value::truth((siphash13(k0, k1, &zero, 1) & 1) != 0);
}

// Turns the outcome of a call into data: (t VALUE) on success, (nil REASON) on failure. A [list]
// that is not proper is the exception, since TRY passes that error straight to the caller.
Result<Value> primitive_result(Evaluator& evaluator, Value const& function, Value const& list)
{
    auto arguments = TRY(value::proper_list(list));
    Result<Value> outcome = Value();
    // err is answered without being called, so the reason stays the very value given; through
    // call_primitive it would come back as a symbol made from the error's text. With no argument
    // the reason is nil.
    if (function.is_primitive() && function.as_primitive() == Primitive::err && arguments.size() < 2) {
        Value reason = arguments.empty() ? Value() : arguments[0];
        return Value::list({ Value(), std::move(reason) });
    }
    // Primitives run directly through call_primitive, which may lead back here; anything else is
    // applied by the evaluator in a new, empty scope.
    if (function.is_primitive())
        outcome = call_primitive(function.as_primitive(), evaluator, arguments);
    else
        outcome = evaluator.run_step(Step::applying(function, std::move(arguments)), make_ref<Scope>());
    if (outcome.is_error())
        return Value::list({ Value(), value::symbol(outcome.error().message) });
    return Value::list({ value::truth(true), outcome.release_value() });
}

} // namespace

} // namespace vorl::machine

namespace vorl::machine {

// Dispatches in two stages. The first switch takes the primitives that must skip the shared arity
// check and nil padding; the rest pass through both before the second switch.
Result<Value> call_primitive(Primitive primitive, Evaluator& evaluator, std::span<Value const> arguments)
{
    switch (primitive) {
    case Primitive::vorl_repl_host:
        return primitive_repl_host(evaluator, arguments);
    case Primitive::vorl_source:
        return primitive_source(evaluator, arguments);
    case Primitive::vorl_fast_library:
        return primitive_fast_library(evaluator, arguments);
    case Primitive::load:
        if (arguments.size() != 1)
            return Error(msg::load_expects_one_path_string);
        return primitive_load(evaluator, arguments);
    case Primitive::coin:
        if (!arguments.empty())
            return Error(msg::too_many_arguments);
        return primitive_coin();
    default:
        break;
    }
    // Only an upper bound: missing arguments read as nil, so join with one argument pairs it with
    // nil. Primitives handed the whole span still see the true count.
    if (arguments.size() > arity(primitive))
        return Error(msg::too_many_arguments);
    // Static so that [first] and [second] can refer to it when an argument is absent.
    static Value const nil;
    Value const& first = arguments.size() > 0 ? arguments[0] : nil;
    Value const& second = arguments.size() > 1 ? arguments[1] : nil;

    switch (primitive) {
    case Primitive::id:
    case Primitive::type:
    case Primitive::join:
    case Primitive::car:
    case Primitive::cdr: {
        // [out] is returned only when the call reports success; any failure of these five is
        // reported as an expected pair.
        Value out;
        if (!call_core_primitive(primitive, first, second, out))
            return Error(msg::expected_pair);
        return out;
    }
    case Primitive::err:
        return Error(evaluator.error_text(first));
    case Primitive::xar:
        return store(evaluator, first, second, true);
    case Primitive::xdr:
        return store(evaluator, first, second, false);
    case Primitive::vorl_bind:
        return primitive_vorl_bind(evaluator, arguments);
    case Primitive::sym:
        return primitive_sym(first);
    case Primitive::nom:
        return primitive_nom(first);
    case Primitive::wrb:
        return primitive_wrb(evaluator, arguments);
    case Primitive::rdb:
        return primitive_rdb(evaluator, arguments);
    case Primitive::ops:
        return primitive_ops(evaluator, arguments);
    case Primitive::cls:
        return primitive_cls(evaluator, arguments);
    case Primitive::stat:
        return primitive_stat(evaluator, arguments);
    case Primitive::vorl_primitive_result:
        return primitive_result(evaluator, first, second);
    case Primitive::vorl_write_text:
        return primitive_write_text(evaluator, arguments);
    case Primitive::sys:
        return primitive_sys(evaluator, arguments);
    case Primitive::vorl_read_line:
        return primitive_read_line(evaluator, arguments);
    case Primitive::vorl_codex_turn:
        return primitive_codex_turn(evaluator, arguments);
    default:
        break;
    }
    // Reached by a primitive that neither switch names, provided its argument count passed the
    // check above.
    return Error(msg::unsupported_bel_primitive);
}

} // namespace vorl::machine
