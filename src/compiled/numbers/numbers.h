// The compiled number library: native translations of the library's
// definitions over unary counts (a count is a proper list whose length is the
// number; zero is nil) and over numbers (lit num (SIGN N D) (SIGN N D)).
// Each function answers what its Bel definition answers, errors included, and
// every self tail call of a definition is a loop here, so no count reaches the
// C++ stack. Counts that a function builds are new pairs of t; a count that
// it answers as the tail of an argument is that argument's own cells. Nothing
// here changes a pair in place. The global i1 is read by name at every use.
#pragma once

#include "compiled/forward.h"
#include "support/result.h"
#include "value/value.h"

#include <span>

namespace vorl::compiled::numbers {

// Unary counts. Each takes the argument slice of its definition.

// (xs tail): one new t in front of [tail] for every cell of [xs].
Result<Value> vorl_unary_copy_onto(std::span<Value const> arguments);
// (items count): ([items] without its first |count| cells), or nil when it
// has fewer.
Result<Value> vorl_unary_cut(std::span<Value const> arguments);
// (left right): t when |left| < |right|.
Result<Value> vorl_unary_less(std::span<Value const> arguments);
// (left right result budget): (result + |left|·|right| new cells), or nil
// when the product outgrows [budget].
Result<Value> vorl_unary_product(std::span<Value const> arguments);
// (n d quotient): (QUOTIENT REMAINDER); a divisor of at most one cell gives
// (n nil).
Result<Value> vorl_unary_divmod(std::span<Value const> arguments);
// (a b): the greatest common divisor, always an argument or a tail of one.
Result<Value> vorl_unary_gcd(std::span<Value const> arguments);

// The same on values, for native callers.
Result<Value> unary_copy_onto(Value const& xs, Value tail);
Result<Value> unary_cut(Value const& items, Value const& count);
Result<bool> unary_less(Value const& left, Value const& right);
Result<Value> unary_product(Value left, Value const& right, Value result, Value budget);
Result<Value> unary_divmod(Value n, Value const& d, Value quotient);
Result<Value> unary_gcd(Value a, Value b);

// Normalised reals and number shapes.

// (n): k - 1 new t in front of i1's list for a count of k >= 1 cells.
Result<Value> vorl_canonical_count(Evaluator& evaluator, std::span<Value const> arguments);
// (n d): (lit num (+ N D) (+ nil I1)) in lowest terms.
Result<Value> vorl_normalized_real(Evaluator& evaluator, std::span<Value const> arguments);
// (part): t for a part equal to (+ nil (t)).
Result<Value> vorl_zero_imaginary(Evaluator& evaluator, std::span<Value const> arguments);
// (part): t for (SIGN N D) with SIGN + or - and N and D proper lists.
Result<Value> vorl_number_ratio_shape(Evaluator& evaluator, std::span<Value const> arguments);
// (value): t for (lit num REAL IMAG) with two ratio shapes.
NativeOutcome entry_number_shape(Evaluator& evaluator, std::span<Value const> arguments);

Result<Value> canonical_count(Evaluator& evaluator, Value const& n);
Result<Value> normalized_real(Evaluator& evaluator, Value const& n, Value const& d);
Result<bool> zero_imaginary(Value const& part);
Result<bool> number_ratio_shape(Value const& part);
Result<bool> number_shape(Value const& value);

// Decimal printing.

// (count digits): the element of [digits] at position |count|.
Result<Value> vorl_decimal_digit(std::span<Value const> arguments);
// (count radix tail): the digits of [count] in base |radix| in front of
// [tail]; the digit string is literal slot 0.
Result<Value> vorl_decimal_count_text(std::span<Value const> literals, std::span<Value const> arguments);
// (count fuel): t for a proper list of t no longer than [fuel].
Result<Value> vorl_printable_count(Evaluator& evaluator, std::span<Value const> arguments);
// (real fuel): the text of a part (SIGN N D), or nil.
Result<Value> vorl_decimal_ratio_text(Evaluator& evaluator, std::span<Value const> arguments);
// (value fuel): the text of a real number, or nil.
NativeOutcome entry_real_number_text(Evaluator& evaluator, std::span<Value const> arguments);

// Decimal reading.

// (digit choices value): (VALUE + position of [digit] in [choices] new t), or
// nil.
Result<Value> vorl_decimal_digit_value(std::span<Value const> arguments);
// (text radix numerator denominator seen-digit fuel budget): (N D), or nil.
Result<Value> vorl_decimal_reader_ratio(Evaluator& evaluator, std::span<Value const> arguments);
// (text base): (NUMBER) for a small signed decimal with one point, else nil.
NativeOutcome entry_decimal_reader_word(Evaluator& evaluator, std::span<Value const> arguments);

// Real operations of plans on non-negative reals, every product bounded by
// the budget.

// (n1 d1 n2 d2 budget): the normalised sum, or nil.
Result<Value> vorl_compiled_real_add(Evaluator& evaluator, std::span<Value const> arguments);
// (n1 d1 n2 d2 budget): the normalised quotient, or nil.
Result<Value> vorl_compiled_real_divide(Evaluator& evaluator, std::span<Value const> arguments);
// (operator left right budget): + adds, any other operator divides.
NativeOutcome entry_compiled_real_operation(Evaluator& evaluator, std::span<Value const> arguments);
// (operator left right budget): <, >, <=, and >= for any other operator.
NativeOutcome entry_compiled_real_order(Evaluator& evaluator, std::span<Value const> arguments);

// Random whole numbers.

// (width count): |width| coin tosses appended to [count] as binary digits.
Result<Value> vorl_sample_unary_bits(Evaluator& evaluator, std::span<Value const> arguments);
// (bound width): ((lit num (+ K I1) (+ nil I1))) for a draw K below [bound].
NativeOutcome entry_compiled_sample_below(Evaluator& evaluator, std::span<Value const> arguments);

} // namespace vorl::compiled::numbers
