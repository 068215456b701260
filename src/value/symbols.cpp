#include "value/symbols.h"

#include <array>

namespace vorl::value {

char const* const CONSTANT_NAMES[CONSTANT_COUNT] = {
    "=", "find", "map", "let", "list", "+", "/", "<", ">", "<=",                          // 0-9
    ">=", "or", "apply", "quote", "if", "fn", "lit", "prim", "id", "t",                   // 10-19
    "vorl-closure", "dyn", "public-plan-lookup-budget", "vorl-compiled-self",             // 20-23
    "vorl-compiled-target", "nof", "vorl-compiled-discard", "some", "set", "do",          // 24-29
    "car", "cdr", "cadr", "locfns", "vorl/assign", "vorl-compiled-assigned", "type",      // 30-36
    "err", "vorl-branch", "throw", "append", "no", "cons", "reduce", "join", "get",       // 37-45
    "xar", "xdr", "vorl-callback-first", "vorl-callback-second", "vorl-compiled-pattern", // 46-50
    "vorl-compiled-subject", "symbol", "char", "stream", "number", "forms", "num",        // 51-57
    "rand", "of", "len", "invalid-bootstrap-parameters", "pair", "malformed",             // 58-63
    "unfindable", "unknown-mark", "o", "lock", "unsupported-compiled-real-operation",     // 64-68
    "unsupported-compiled-real-order", "generated", "checked", "-", "reader-budget",      // 69-73
    "runtime", "code", "example", "eof", "ok", "located", "done", "invalid",              // 74-81
    "incomplete", "wrap", "bquote", "comma-at", "comma", "root", "dotted", "more",        // 82-89
    "different", "equal", "text", "loaded-output",                                        // 90-93
};

namespace {

std::array<Value, CONSTANT_COUNT> const& table()
{
    thread_local std::array<Value, CONSTANT_COUNT> const symbols = [] {
        std::array<Value, CONSTANT_COUNT> made;
        for (size_t index = 0; index < CONSTANT_COUNT; ++index)
            made[index] = Value::symbol(Name::make(CONSTANT_NAMES[index]));
        return made;
    }();
    return symbols;
}

} // namespace

Value constant(size_t index)
{
    return table()[index];
}

Value PUBLIC_LOOKUP_FUEL()
{
    thread_local Value const fuel = Value::repeated(512, Value());
    return fuel;
}

Value BINDING_SCAN_FUEL()
{
    thread_local Value const fuel = Value::repeated(512, Value());
    return fuel;
}

Value BOOTSTRAP_SCAN_FUEL()
{
    thread_local Value const fuel = Value::repeated(12, Value());
    return fuel;
}

} // namespace vorl::value
