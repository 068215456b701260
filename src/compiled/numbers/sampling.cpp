// Random whole numbers from coin tosses. Each draw doubles its count once per
// bit and adds the bit, so a draw of WIDTH bits costs WIDTH calls of the
// global coin, made in the order and number the definitions make them.
#include "compiled/numbers/numbers.h"
#include "support/messages.h"

#include "compiled/adapters.h"
#include "compiled/numbers/shared.h"
#include "compiled/host.h"

namespace vorl::compiled::numbers {

using namespace detail;

namespace {

Result<Value> sample_unary_bits(Evaluator& evaluator, Value width, Value count)
{
    while (!width.is_nil()) {
        Value doubled = TRY(unary_copy_onto(count, count));
        width = TRY(value::pair_field(width, false));
        Value toss = TRY(host::runtime_call(evaluator, "coin", {}));
        count = toss.is_true() ? std::move(doubled) : Value::pair(constant(sym::t), std::move(doubled));
    }
    return count;
}

Result<Value> sample_below(Evaluator& evaluator, Value const& bound, Value const& width)
{
    // No draw is ever below a bound of zero; the definition would draw forever.
    if (bound.is_nil())
        return Error(msg::expected_bound_above_zero);
    Value count;
    do
        count = TRY(sample_unary_bits(evaluator, width, Value()));
    while (!TRY(unary_less(count, bound)));
    Value const plus = constant(sym::plus);
    Value numerator;
    if (count.is_true()) {
        Value rest = count.cdr();
        numerator = TRY(unary_copy_onto(rest, TRY(i1(evaluator))));
    }
    Value real = Value::list({ plus, std::move(numerator), TRY(i1(evaluator)) });
    Value imaginary = Value::list({ plus, Value(), TRY(i1(evaluator)) });
    return wrapped(Value::list({ constant(sym::lit), constant(sym::num), std::move(real), std::move(imaginary) }));
}

} // namespace

Result<Value> vorl_sample_unary_bits(Evaluator& evaluator, std::span<Value const> arguments)
{
    return sample_unary_bits(evaluator, arguments[0], arguments[1]);
}

NativeOutcome entry_compiled_sample_below(Evaluator& evaluator, std::span<Value const> arguments)
{
    return native_answer(sample_below(evaluator, arguments[0], arguments[1]));
}

} // namespace vorl::compiled::numbers
