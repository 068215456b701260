// Decimal printing and reading of small reals. Both are bounded by a fuel
// list: the printer refuses counts longer than its fuel before dividing, the
// reader looks at no more characters than its fuel and keeps every product
// within its budget. The digit strings are the definitions' own literals
// (their literal slots), so the characters handed out are theirs.
#include "compiled/numbers/numbers.h"
#include "support/messages.h"
#include "compiled/fields.h"

#include "compiled/adapters.h"
#include "compiled/numbers/shared.h"
#include "compiled/host.h"
#include "value/bel_data.h"

namespace vorl::compiled::numbers {

using namespace detail;

namespace {

// Length of the list that serves the reader both as fuel, one cell per character, and as the
// budget of each product. A numerator can therefore reach 128 but not 129.
constexpr size_t READER_BUDGET = 128;



// A fresh list of ten t.
Value radix_ten() { return Value::repeated(10, constant(sym::t)); }

// Picks the element of digits at position count, so 3 cells pick "3" from "0123456789". Once
// digits has run out, d stays at nil while the rest of count is still walked.
Result<Value> decimal_digit(Value const& count, Value const& digits)
{
    Value const* c = &count;
    Value const* d = &digits;
    while (!c->is_nil()) {
        if (!c->is_pair() || !(d->is_pair() || d->is_nil()))
            return expected_pair();
        c = &c->cdr();
        if (d->is_pair())
            d = &d->cdr();
    }
    return value::pair_field(*d, true);
}

// Writes count in front of text. Division yields the last digit first, and each digit is put
// before the earlier ones, so 23 gives 3, then 2, and reads "23". The quotient is tested only
// after a digit is written, so a nil count still prints "0".
Result<Value> count_text(Value const& digits, Value count, Value const& radix, Value text)
{
    bool const single_cell = TRY(value::pair_field(radix, false)).is_nil();
    for (;;) {
        // Dividing by one cell leaves the quotient as long as the count, so the loop would not
        // end; a nil count needs just one round and may pass.
        if (single_cell && count.is_true())
            return Error(msg::expected_radix_of_two_cells);
        Value parts = TRY(unary_divmod(std::move(count), radix, Value()));
        Value digit = TRY(decimal_digit(parts.cdr().car(), digits));
        text = Value::pair(std::move(digit), std::move(text));
        if (parts.car().is_nil())
            return text;
        count = parts.car();
    }
}

// Whether count is a list of the symbol t ending in nil and no longer than fuel. Count's end is
// tested first, so 3 cells pass with a fuel of 3, while 4 do not.
Result<bool> printable_count(Value const& count, Value const& fuel)
{
    Value const* c = &count;
    Value const* f = &fuel;
    for (;;) {
        if (c->is_nil())
            return true;
        if (f->is_nil() || !value::has_pair_type(*c))
            return false;
        // A closure or primitive has pair type without being a pair, and fails here instead of
        // answering false.
        if (!c->is_pair())
            return expected_pair();
        if (!c->car().is_symbol("t"))
            return false;
        c = &c->cdr();
        if (!f->is_pair())
            return expected_pair();
        f = &f->cdr();
    }
}

// Prints a real of the form (SIGN N D), or answers nil when the sign, the field count, a nil
// denominator or the size of a count rules it out.
Result<Value> ratio_text(Evaluator& evaluator, Value const& real, Value const& fuel)
{
    Value sign = TRY(value::pair_field(real, true));
    Value rest = TRY(value::pair_field(real, false));
    Value n = TRY(value::pair_field(rest, true));
    Value tail = TRY(value::pair_field(rest, false));
    Value d = TRY(value::pair_field(tail, true));
    bool const negative = sign.is_symbol("-");
    if (!negative && !sign.is_symbol("+"))
        return Value();
    if (d.is_nil() || TRY(value::pair_field(tail, false)).is_true())
        return Value();
    // Past this test d is non-nil and made of real pairs, which is what lets d.cdr() be taken
    // directly below.
    if (!TRY(printable_count(n, fuel)) || !TRY(printable_count(d, fuel)))
        return Value();
    Value const digits = literal(host::literals(evaluator), lit::decimal_count_digits);
    Value const radix = radix_ten();
    // The text is built from its end: for -3/4 first "/4", then "3/4", then the minus sign. A
    // denominator of one cell adds no suffix.
    Value suffix;
    if (d.cdr().is_true())
        suffix = Value::pair(Value::character(U'/'), TRY(count_text(digits, d, radix, Value())));
    Value text = TRY(count_text(digits, n, radix, std::move(suffix)));
    return negative ? Value::pair(Value::character(U'-'), std::move(text)) : text;
}

// Accepts just the form (lit num REAL IMAGINARY) with a zero imaginary part and hands REAL to
// ratio_text. Another shape answers nil, though a field that cannot be taken is still an error.
Result<Value> real_number_text(Evaluator& evaluator, Value const& value, Value const& fuel)
{
    if (!value::has_pair_type(value))
        return Value();
    if (!TRY(value::pair_field(value, true)).is_symbol("lit"))
        return Value();
    Value rest = TRY(value::pair_field(value, false));
    if (!TRY(value::pair_field(rest, true)).is_symbol("num"))
        return Value();
    Value fields = TRY(value::pair_field(rest, false));
    Value last = TRY(value::pair_field(fields, false));
    if (TRY(value::pair_field(last, false)).is_true())
        return Value();
    if (!TRY(zero_imaginary(TRY(value::pair_field(last, true)))))
        return Value();
    return ratio_text(evaluator, TRY(value::pair_field(fields, true)), fuel);
}

// Counts the choices passed before digit is met, on top of value. The result is wrapped since the
// first choice may count as nil: "0" gives a wrapped nil, while a character not among the choices
// gives a bare nil.
Result<Value> digit_value(Value const& digit, Value const& choices, Value value)
{
    Value const t = constant(sym::t);
    for (Value const* c = &choices; !c->is_nil();) {
        Value head = TRY(value::pair_field(*c, true));
        if (value::identical(digit, head))
            return wrapped(std::move(value));
        c = &c->cdr();
        value = Value::pair(t, std::move(value));
    }
    return Value();
}

struct RatioScan {
    Value text;
    Value radix;
    Value numerator;
    // Nil until the decimal point is read, so it also tells whether a point has been seen.
    Value denominator;
    Value seen_digit;
    Value fuel;
    // Never shortened by the scan: it bounds each product afresh, while fuel loses a cell per
    // character.
    Value budget;
};

// Reads digits around one decimal point into (NUMERATOR DENOMINATOR). For "1.5" the numerator goes
// 1, then 15, and the denominator is scaled by the radix once, for the digit after the point. A
// word without a point or without a digit answers nil.
Result<Value> reader_ratio(Evaluator& evaluator, RatioScan scan)
{
    Value const digits = literal(host::literals(evaluator), lit::decimal_ratio_digits);
    for (;;) {
        if (scan.text.is_nil()) {
            if (scan.denominator.is_true() && scan.seen_digit.is_true())
                return Value::list({ std::move(scan.numerator), std::move(scan.denominator) });
            return Value();
        }
        // Tested after the end of the text, so a text exactly as long as the fuel is still
        // accepted.
        if (scan.fuel.is_nil() || !value::has_pair_type(scan.text))
            return Value();
        Value c = TRY(value::pair_field(scan.text, true));
        if (is_character(c, U'.')) {
            if (scan.denominator.is_true())
                return Value();
            scan.text = TRY(value::pair_field(scan.text, false));
            scan.denominator = TRY(i1(evaluator));
            scan.fuel = TRY(value::pair_field(scan.fuel, false));
            continue;
        }
        Value digit = TRY(digit_value(c, digits, Value()));
        if (digit.is_nil())
            return Value();
        Value const& v = digit.car();
        // The digit is paid for first, because unary_product charges only the cells it adds and
        // not those already in its starting result. With 12 read and 8 next, 120 cells remain and
        // just cover 12 times 10; a 9 would leave 119 and decline.
        Value const* remaining = TRY(cut_tail(scan.budget, v));
        if (!remaining)
            return Value();
        Value shifted = TRY(unary_product(scan.numerator, scan.radix, v, *remaining));
        Value scale = scan.denominator.is_true() ? TRY(unary_product(scan.denominator, scan.radix, Value(), scan.budget))
                                                 : wrapped(Value());
        // Both products come wrapped, so a zero numerator is not mistaken for an exceeded budget,
        // which is a bare nil.
        if (shifted.is_nil() || scale.is_nil())
            return Value();
        scan.text = TRY(value::pair_field(scan.text, false));
        scan.numerator = shifted.car();
        scan.denominator = scale.car();
        scan.seen_digit = constant(sym::t);
        scan.fuel = TRY(value::pair_field(scan.fuel, false));
    }
}

// (vorl/equal-to-text BASE RADIX) for a proper [radix].
Result<bool> equal_to_text(Value const& value, Value const& text)
{
    Value const* v = &value;
    for (Value const* t = &text; !t->is_nil(); t = &t->cdr()) {
        if (!value::has_pair_type(*v))
            return false;
        if (!v->is_pair())
            return expected_pair();
        if (!value::identical(v->car(), t->car()))
            return false;
        v = &v->cdr();
    }
    // Cells left over mean that value is the longer list: eleven t do not match a radix of ten.
    return v->is_nil();
}

// Reads a word with an optional sign, and only when base is a list of exactly ten t. Nil means
// that the word is not such a number or exceeds the budget.
Result<Value> decimal_reader_word(Evaluator& evaluator, Value const& text, Value const& base)
{
    Value radix = radix_ten();
    if (!value::has_pair_type(text) || !TRY(equal_to_text(base, radix)))
        return Value();
    Value sign = TRY(value::pair_field(text, true));
    bool const signed_word = is_character(sign, U'+') || is_character(sign, U'-');
    Value digits = signed_word ? TRY(value::pair_field(text, false)) : text;
    Value budget = Value::repeated(READER_BUDGET, Value());
    Value ratio = TRY(reader_ratio(evaluator, { std::move(digits), radix, Value(), Value(), Value(), budget, budget }));
    if (ratio.is_nil())
        return Value();
    Value number = TRY(normalized_real(evaluator, ratio.car(), ratio.cdr().car()));
    // The sign is put on after normalizing, by rebuilding the literal with a minus before the same
    // numerator and denominator. A zero numerator is left as normalized_real gave it, so "-0.0"
    // gets no minus here.
    if (is_character(sign, U'-') && ratio.car().is_true()) {
        Value const& fields = number.cdr().cdr();
        Value real = Value::pair(constant(sym::minus), fields.car().cdr());
        number = Value::list({ constant(sym::lit), constant(sym::num), std::move(real), fields.cdr().car() });
    }
    return wrapped(std::move(number));
}

NativeOutcome outcome(Result<Value> result) { return native_answer(std::move(result)); }

} // namespace

Result<Value> vorl_decimal_digit(std::span<Value const> arguments) { return decimal_digit(arguments[0], arguments[1]); }

// The digits come from the literal slot, not from the arguments, which are the count, the radix
// and the text to write in front of.
Result<Value> vorl_decimal_count_text(std::span<Value const> literals, std::span<Value const> arguments)
{
    return count_text(literal(literals, lit::decimal_count_digits), arguments[0], arguments[1], arguments[2]);
}

Result<Value> vorl_printable_count(Evaluator&, std::span<Value const> arguments)
{
    return value::truth(TRY(printable_count(arguments[0], arguments[1])));
}

Result<Value> vorl_decimal_ratio_text(Evaluator& evaluator, std::span<Value const> arguments)
{
    return ratio_text(evaluator, arguments[0], arguments[1]);
}

NativeOutcome entry_real_number_text(Evaluator& evaluator, std::span<Value const> arguments)
{
    return outcome(real_number_text(evaluator, arguments[0], arguments[1]));
}

Result<Value> vorl_decimal_digit_value(std::span<Value const> arguments)
{
    return digit_value(arguments[0], arguments[1], arguments[2]);
}

// The seven arguments fill RatioScan in the order its fields are declared, so reordering the
// fields would change their meaning.
Result<Value> vorl_decimal_reader_ratio(Evaluator& evaluator, std::span<Value const> arguments)
{
    return reader_ratio(evaluator,
        { arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5], arguments[6] });
}

NativeOutcome entry_decimal_reader_word(Evaluator& evaluator, std::span<Value const> arguments)
{
    return outcome(decimal_reader_word(evaluator, arguments[0], arguments[1]));
}

} // namespace vorl::compiled::numbers
