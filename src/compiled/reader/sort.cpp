// The two recursions of the definitions (inserting past the keyed items that
// stay in front, and unkeying) are loops over a vector here, so a long list
// costs heap, not C++ stack. They evaluate in the definitions' order, so the
// first failure is the definition's.
#include "compiled/reader/sort.h"

#include "compiled/adapters.h"
#include "support/messages.h"
#include "compiled/numbers/numbers.h"
#include "value/bel_data.h"
#include "value/symbols.h"

#include <vector>

namespace vorl::compiled::reader {

namespace {

// Walks the spine through a pointer and leaves the elements unread. A spine that ends in something
// other than nil fails, so a dotted list has no length key. For (a b c) and a nil count the answer
// is (t t t).
Result<Value> length_count(Value const& items, Value count)
{
    Value const* rest = &items;
    while (!rest->is_nil()) {
        if (!rest->is_pair())
            return Error(msg::expected_pair);
        count = Value::pair(constant(sym::t), std::move(count));
        rest = &rest->cdr();
    }
    return count;
}

// Without by_length the item is read as a Bel number, (lit num (SIGN N D) ...): two cdrs and a car
// reach the real part, one more cdr and car its numerator, so 2 gives (t t). Sign and denominator
// are not read, so the keys give numeric order only among non-negative items with equal
// denominators.
Result<Value> sort_key(Value const& item, Value const& by_length)
{
    if (by_length.is_true())
        return length_count(item, Value());
    auto at = TRY(value::pair_field(item, false));
    at = TRY(value::pair_field(at, false));
    at = TRY(value::pair_field(at, true));
    at = TRY(value::pair_field(at, false));
    return value::pair_field(at, true);
}

// An entry is a pair (KEY . ITEM), and [ordered] must already be sorted in the direction that
// descending asks for, since the walk stops at the first keyed item the entry beats. Inserting key
// 2 ascending into keys 1 3 passes 1, as 2 is not less than 1, and lands in front of 3.
Result<Value> insert_key(Value const& entry, Value const& ordered, Value const& descending)
{
    std::vector<Value> passed;
    Value rest = ordered;
    Value tail;
    for (;;) {
        if (rest.is_nil()) {
            tail = Value::list({ entry });
            break;
        }
        auto head = TRY(value::pair_field(rest, true));
        bool less;
        if (descending.is_true()) {
            auto head_key = TRY(value::pair_field(head, true));
            less = TRY(numbers::unary_less(head_key, TRY(value::pair_field(entry, true))));
        } else {
            auto entry_key = TRY(value::pair_field(entry, true));
            less = TRY(numbers::unary_less(entry_key, TRY(value::pair_field(head, true))));
        }
        if (less) {
            tail = Value::pair(entry, std::move(rest));
            break;
        }
        passed.push_back(std::move(head));
        rest = TRY(value::pair_field(rest, false));
    }
    return Value::list(std::move(passed), std::move(tail));
}

Result<Value> sort_values(Value const& ordered)
{
    std::vector<Value> items;
    Value const* rest = &ordered;
    while (!rest->is_nil()) {
        auto keyed = TRY(value::pair_field(*rest, true));
        items.push_back(TRY(value::pair_field(keyed, false)));
        rest = &rest->cdr(); // a pair: its car was taken
    }
    return Value::list(std::move(items));
}

// An insertion may walk everything placed so far, so input already in the requested order costs
// quadratic time.
Result<Value> sort_keyed(Value items, Value ordered, Value const& descending, Value const& by_length)
{
    while (!items.is_nil()) {
        auto item = TRY(value::pair_field(items, true));
        auto rest = TRY(value::pair_field(items, false));
        auto key = TRY(sort_key(item, by_length));
        ordered = TRY(insert_key(Value::pair(std::move(key), std::move(item)), ordered, descending));
        items = std::move(rest);
    }
    return sort_values(ordered);
}

} // namespace

Result<Value> vorl_sort_length_count(std::span<Value const> arguments) { return length_count(arguments[0], arguments[1]); }

Result<Value> vorl_sort_key(std::span<Value const> arguments) { return sort_key(arguments[0], arguments[1]); }

Result<Value> vorl_sort_insert_key(std::span<Value const> arguments)
{
    return insert_key(arguments[0], arguments[1], arguments[2]);
}

Result<Value> vorl_sort_values(std::span<Value const> arguments) { return sort_values(arguments[0]); }

Result<Value> vorl_sort_keyed(std::span<Value const> arguments)
{
    return sort_keyed(arguments[0], arguments[1], arguments[2], arguments[3]);
}

NativeOutcome entry_sort_known_keys(Evaluator&, std::span<Value const> arguments)
{
    // Sorting starts from an empty [ordered], which has no argument here, so descending and
    // by-length sit one place earlier than in vorl_sort_keyed.
    return native_answer(sort_keyed(arguments[0], Value(), arguments[1], arguments[2]));
}

} // namespace vorl::compiled::reader
