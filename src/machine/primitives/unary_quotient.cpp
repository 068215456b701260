/*
 * Divides numbers written as lists, where the length is the number, by counting cells instead of
 * repeatedly dropping the divisor. Success is wrapped as ((QUOTIENT REST)), which keeps it
 * distinct from the bare nil that declines. The caller must supply all three arguments.
 */
#include "machine/primitives/unary_quotient.h"

#include "evaluator/evaluator.h"
#include "evaluator/library.h"
#include "value/bel_data.h"
#include "value/pair.h"
#include "value/symbols.h"

#include <optional>

namespace vorl::machine {

namespace {

// The number of cells of the proper list [list]; none for a dotted or
// cyclic one.
std::optional<size_t> proper_length(Value const& list)
{
    size_t length = 0;
    auto end = value::walk_spine(list, [&](Pair const&) {
        ++length;
        return true;
    });
    if (end != value::SpineEnd::Nil)
        return std::nullopt;
    return length;
}

} // namespace

Value fast_unary_quotient(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& x = arguments[0];
    Value const& y = arguments[1];
    Value quotient = arguments[2];
    // Comes before the divisor is examined, so an empty dividend succeeds whatever the divisor is.
    if (x.is_nil())
        return Value::pair(Value::list({ std::move(quotient), Value() }), Value());
    auto const dividend = proper_length(x);
    auto const divisor = proper_length(y);
    // Also keeps zero out of the division below.
    if (!dividend || !divisor || *divisor == 0)
        return Value();
    auto const& expected = evaluator.library().library_guard.expected;
    auto one = expected.find(std::string_view("i1"));
    if (one == expected.end())
        return Value();

    // Lengths 7 and 3 give 2 drops; the walk passes 6 cells and leaves the last as the remainder,
    // shared with the dividend, not copied.
    size_t const drops = *dividend / *divisor;
    Value const* rest = &x;
    for (size_t cell = 0; cell < drops * *divisor; ++cell)
        rest = &rest->cdr();
    // (if q (cons t q) i1), once per drop.
    Value const t = value::constant(value::sym::t);
    for (size_t drop = 0; drop < drops; ++drop)
        quotient = quotient.is_nil() ? one->second : Value::pair(t, std::move(quotient));
    return Value::pair(Value::list({ std::move(quotient), *rest }), Value());
}

} // namespace vorl::machine
