// Normalised reals, number shapes, and the exact operations that plans call.
// A normalised real is (lit num (+ N D) (+ nil I1)) with N and D reduced and
// rebuilt so that each ends in i1's own list; the operations read only the two
// counts of each operand's real part and check every product against the
// whole budget.
#include "compiled/numbers/numbers.h"

#include "compiled/adapters.h"
#include "compiled/fields.h"
#include "compiled/numbers/shared.h"
#include "compiled/host.h"
#include "value/bel_data.h"

namespace vorl::compiled::numbers {

using namespace detail;

// Takes one cell off a count and copies the rest as new t in front of i1's list. A count of 3
// leaves 2 after cdr, so the answer is two new cells followed by i1's own cells.
Result<Value> canonical_count(Evaluator& evaluator, Value const& n)
{
    // Zero has to leave here: with nothing to copy, the line below would answer i1's list itself
    // and turn zero into i1.
    if (n.is_nil())
        return Value();
    Value rest = TRY(cdr(n));
    return unary_copy_onto(rest, TRY(i1(evaluator)));
}

// Divides both counts by their greatest common divisor, then rebuilds each quotient with
// canonical_count. For n of 6 and d of 4 the divisor is 2, the quotients are 3 and 2, and the real
// part is (+ N D) with those counts.
Result<Value> normalized_real(Evaluator& evaluator, Value const& n, Value const& d)
{
    Value const plus = constant(sym::plus);
    Value real;
    // A zero numerator skips the reduction and ignores d, so 0/5 and 0/1 give the same real part,
    // (+ nil I1).
    if (n.is_nil()) {
        real = Value::list({ plus, Value(), TRY(i1(evaluator)) });
    } else {
        Value divisor = TRY(unary_gcd(n, d));
        // Only the quotient, the car of divmod's answer, is kept; the divisor divides both counts,
        // so the remainder is nil. A divisor of one cell makes divmod answer the count itself as
        // the quotient.
        Value numerator = TRY(canonical_count(evaluator, TRY(car(TRY(unary_divmod(n, divisor, Value()))))));
        Value denominator = TRY(canonical_count(evaluator, TRY(car(TRY(unary_divmod(d, divisor, Value()))))));
        real = Value::list({ plus, std::move(numerator), std::move(denominator) });
    }
    Value imaginary = Value::list({ plus, Value(), TRY(i1(evaluator)) });
    return Value::list({ constant(sym::lit), constant(sym::num), std::move(real), std::move(imaginary) });
}

// Walks the part one field at a time, so a misshapen part ends in false at the first field that
// differs, and an error from car or cdr is passed on.
Result<bool> zero_imaginary(Value const& part)
{
    if (!value::has_pair_type(part))
        return false;
    if (!TRY(car(part)).is_symbol("+"))
        return false;
    Value rest = TRY(cdr(part));
    if (TRY(car(rest)).is_true())
        return false;
    // The denominator must be a list of exactly one t, and nothing may follow it: (+ nil (t t))
    // fails on the cdr of c, and (+ nil (t) x) fails on the last line.
    Value tail = TRY(cdr(rest));
    Value c = TRY(car(tail));
    if (!TRY(car(c)).is_symbol("t"))
        return false;
    if (TRY(cdr(c)).is_true())
        return false;
    return TRY(cdr(tail)).is_nil();
}

namespace {

// Whether [list] has exactly two elements and [test] holds for the first and
// then the second, taking cars and cdrs in the definitions' order.
template<typename Test>
Result<bool> two_elements_pass(Value const& list, Test test)
{
    if (!value::has_pair_type(list))
        return false;
    Value second = TRY(cdr(list));
    if (!value::has_pair_type(second))
        return false;
    // The length is settled before any test runs, so [test] never sees an element of a list with a
    // third one.
    if (TRY(cdr(second)).is_true())
        return false;
    if (!TRY(test(TRY(car(list)))))
        return false;
    return test(TRY(car(second)));
}

} // namespace

// N and D only have to be proper lists; the cells themselves are not compared with t, and nil
// passes as zero.
Result<bool> number_ratio_shape(Value const& part)
{
    if (!value::has_pair_type(part))
        return false;
    Value sign = TRY(car(part));
    if (!sign.is_symbol("+") && !sign.is_symbol("-"))
        return false;
    return two_elements_pass(TRY(cdr(part)), [](Value const& count) { return is_proper(count); });
}

Result<bool> number_shape(Value const& value)
{
    if (!value::has_pair_type(value))
        return false;
    if (!TRY(car(value)).is_symbol("lit"))
        return false;
    Value rest = TRY(cdr(value));
    if (!value::has_pair_type(rest))
        return false;
    if (!TRY(car(rest)).is_symbol("num"))
        return false;
    // The same helper that checks the two counts of a part checks the two parts here, so a number
    // without its imaginary part, or with something after it, is refused.
    return two_elements_pass(TRY(cdr(rest)), number_ratio_shape);
}

Result<Value> vorl_canonical_count(Evaluator& evaluator, std::span<Value const> arguments)
{
    return canonical_count(evaluator, arguments[0]);
}

Result<Value> vorl_normalized_real(Evaluator& evaluator, std::span<Value const> arguments)
{
    return normalized_real(evaluator, arguments[0], arguments[1]);
}

Result<Value> vorl_zero_imaginary(Evaluator&, std::span<Value const> arguments)
{
    return value::truth(TRY(zero_imaginary(arguments[0])));
}

Result<Value> vorl_number_ratio_shape(Evaluator&, std::span<Value const> arguments)
{
    return value::truth(TRY(number_ratio_shape(arguments[0])));
}

NativeOutcome entry_number_shape(Evaluator&, std::span<Value const> arguments)
{
    auto shape = number_shape(arguments[0]);
    if (shape.is_error())
        return NativeOutcome::failure(shape.release_error().message);
    return NativeOutcome::value(value::truth(shape.value()));
}

namespace {

// The product (P) of two counts within [budget], or nil.
Result<Value> bounded_product(Value const& left, Value const& right, Value const& budget)
{
    // The product comes wrapped in a list so that a product of zero, (nil), stays distinct from a
    // refusal, nil. Callers test for nil first and then take the car.
    return unary_product(left, right, Value(), budget);
}

// Adds by cross multiplication: for 1/2 and 1/3 the numerators become 3 and 2 over a denominator
// of 6, and the sum is 5/6.
Result<Value> real_add(Evaluator& evaluator, Value const& n1, Value const& d1, Value const& n2, Value const& d2,
    Value const& budget)
{
    Value left = TRY(bounded_product(n1, d2, budget));
    Value right = TRY(bounded_product(n2, d1, budget));
    Value denominator = TRY(bounded_product(d1, d2, budget));
    if (left.is_nil() || right.is_nil() || denominator.is_nil())
        return Value();
    // Each product fits the budget alone, but their sum must fit as well. Cutting left and then
    // right off the budget tests this without building cells: for 3/1 and 2/1 with a budget of 4,
    // cutting 3 leaves one cell and cutting 2 from that gives null. A sum equal to the budget
    // still passes.
    Value const* space = TRY(cut_tail(budget, left.car()));
    if (!space || !TRY(cut_tail(*space, right.car())))
        return Value();
    return normalized_real(evaluator, TRY(unary_copy_onto(left.car(), right.car())), denominator.car());
}

// Multiplies by the reciprocal: 3/4 by 3/2 gives 6 over 12, which normalized_real reduces to 1/2.
Result<Value> real_divide(Evaluator& evaluator, Value const& n1, Value const& d1, Value const& n2, Value const& d2,
    Value const& budget)
{
    // Division by zero is refused with nil, just like a product over the budget, and the entry
    // reports both with the same signal.
    if (n2.is_nil())
        return Value();
    Value numerator = TRY(bounded_product(n1, d2, budget));
    Value denominator = TRY(bounded_product(d1, n2, budget));
    if (numerator.is_nil() || denominator.is_nil())
        return Value();
    return normalized_real(evaluator, numerator.car(), denominator.car());
}

// The counts N and D of the real part of an operand.
struct Counts {
    Value n;
    Value d;
};

// Takes N and D by position from (lit num (SIGN N D) IMAG). The shape is not checked, and SIGN and
// IMAG are not read, so operands must already be non-negative reals.
Result<Counts> real_counts(Value const& operand)
{
    Value real = TRY(car(TRY(cdr(TRY(cdr(operand))))));
    Value n = TRY(car(TRY(cdr(real))));
    Value d = TRY(car(TRY(cdr(TRY(cdr(real))))));
    return Counts { std::move(n), std::move(d) };
}

// Separates three outcomes: an error keeps its message, nil becomes the error text of [signal],
// and the rest is the answer. This works because a normalised real is a pair and so cannot be
// mistaken for a refusal.
NativeOutcome answer(Evaluator& evaluator, Result<Value> result, sym::Symbol signal)
{
    if (result.is_error())
        return NativeOutcome::failure(result.release_error().message);
    if (result.value().is_nil())
        return NativeOutcome::failure(host::error_text(evaluator, constant(signal)));
    return NativeOutcome::value(result.release_value());
}

Result<Value> real_operation(Evaluator& evaluator, std::span<Value const> arguments)
{
    auto [n1, d1] = TRY(real_counts(arguments[1]));
    auto [n2, d2] = TRY(real_counts(arguments[2]));
    if (arguments[0].is_symbol("+"))
        return real_add(evaluator, n1, d1, n2, d2, arguments[3]);
    return real_divide(evaluator, n1, d1, n2, d2, arguments[3]);
}

// (t) or (nil) for the order; nil when a cross product is refused.
Result<Value> real_order(std::span<Value const> arguments)
{
    auto [na, da] = TRY(real_counts(arguments[1]));
    auto [nb, db] = TRY(real_counts(arguments[2]));
    Value const& budget = arguments[3];
    // Comparing na/da with nb/db becomes comparing na·db with nb·da: for 1/2 and 2/3, x is 3 and y
    // is 4, so < holds.
    Value x = TRY(bounded_product(na, db, budget));
    Value y = TRY(bounded_product(nb, da, budget));
    if (x.is_nil() || y.is_nil())
        return Value();
    // Every order is derived from unary_less by swapping or negating: <= is "not y < x", so equal
    // products satisfy both <= and >=.
    Value const& op = arguments[0];
    bool answer;
    if (op.is_symbol("<"))
        answer = TRY(unary_less(x.car(), y.car()));
    else if (op.is_symbol(">"))
        answer = TRY(unary_less(y.car(), x.car()));
    else if (op.is_symbol("<="))
        answer = !TRY(unary_less(y.car(), x.car()));
    else
        answer = !TRY(unary_less(x.car(), y.car()));
    // Wrapped so that a false order, (nil), is not taken for a refused product, nil.
    return wrapped(value::truth(answer));
}

} // namespace

Result<Value> vorl_compiled_real_add(Evaluator& evaluator, std::span<Value const> arguments)
{
    return real_add(evaluator, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4]);
}

Result<Value> vorl_compiled_real_divide(Evaluator& evaluator, std::span<Value const> arguments)
{
    return real_divide(evaluator, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4]);
}

NativeOutcome entry_compiled_real_operation(Evaluator& evaluator, std::span<Value const> arguments)
{
    return answer(evaluator, real_operation(evaluator, arguments), sym::unsupported_compiled_real_operation);
}

NativeOutcome entry_compiled_real_order(Evaluator& evaluator, std::span<Value const> arguments)
{
    // The order is unwrapped here instead of going through answer, which would hand the wrapping
    // list to the caller.
    auto order = real_order(arguments);
    if (order.is_error())
        return NativeOutcome::failure(order.release_error().message);
    if (order.value().is_nil())
        return NativeOutcome::failure(host::error_text(evaluator, constant(sym::unsupported_compiled_real_order)));
    return NativeOutcome::value(order.value().car());
}

} // namespace vorl::compiled::numbers
