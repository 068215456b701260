/*
 * Builds the quoted symbols and the fuel list once per thread and hands out references to them.
 */
#include "value/symbols.h"

#include <array>

namespace vorl::value {

char const* const CONSTANT_NAMES[CONSTANT_COUNT] = {
#define VORL_SYMBOL_TEXT(identifier, text) text,
    VORL_SYMBOLS(VORL_SYMBOL_TEXT)
#undef VORL_SYMBOL_TEXT
};

namespace {

std::array<Value, CONSTANT_COUNT> const& table()
{
    // Name hashes use a per-thread seed, so names shared across threads would miss in the other
    // thread's hash maps.
    thread_local std::array<Value, CONSTANT_COUNT> const symbols = [] {
        std::array<Value, CONSTANT_COUNT> made;
        for (size_t index = 0; index < CONSTANT_COUNT; ++index)
            made[index] = Value::symbol(Name::make(CONSTANT_NAMES[index]));
        return made;
    }();
    return symbols;
}

} // namespace

Value constant(sym::Symbol symbol)
{
    return table()[symbol];
}

Value PUBLIC_LOOKUP_FUEL()
{
    thread_local Value const fuel = Value::repeated(512, Value());
    return fuel;
}

} // namespace vorl::value
