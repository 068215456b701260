/*
 * Decides whether a pattern may be bound: parameters_ok loops along a list's tails and recurses
 * into its elements, handing t and o forms to typed_or_optional_ok, which calls back for the
 * parameter inside.
 */
#include "value/parameters.h"

namespace vorl::value {

bool typed_or_optional_ok(Value const& spec, Value const& vmark, unsigned depth)
{
    if (!spec.is_pair() || !spec.cdr().is_pair() || !parameters_ok(spec.cdr().car(), vmark, depth + 1))
        return false;
    Value const& more = spec.cdr().cdr();
    // Only o may omit its third element: (o x) passes, (t x) fails.
    if (!spec.car().is_symbol("o") && more.is_nil())
        return false;
    return more.is_nil() || (more.is_pair() && more.cdr().is_nil());
}

bool parameters_ok(Value const& parameters, Value const& vmark, unsigned depth)
{
    if (depth > MAX_PATTERN_NESTING)
        return false;
    Value const* rest = &parameters;
    for (size_t walked = 0; walked < MAX_PATTERN_TAILS; ++walked) {
        Value const& pattern = *rest;
        if (pattern.is_nil() || is_variable(pattern, vmark))
            return true;
        if (!pattern.is_pair())
            return false;
        Value const& first = pattern.car();
        // A t turns the whole remaining tail into a typed form: (a t x f) reads as a, then (t x
        // f).
        if (first.is_symbol("t"))
            return typed_or_optional_ok(pattern, vmark, depth);
        if (first.is_pair() && first.car().is_symbol("o")) {
            if (!typed_or_optional_ok(first, vmark, depth))
                return false;
        } else if (!parameters_ok(first, vmark, depth + 1)) {
            return false;
        }
        rest = &pattern.cdr();
    }
    // Reached after 4096 tails, so circular lists end here too.
    return false;
}

} // namespace vorl::value
