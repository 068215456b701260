#include "machine/primitives/character_order.h"

#include "evaluator/evaluator.h"
#include "evaluator/library.h"
#include "value/bel_data.h"
#include "value/symbols.h"
#include "value/pair.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vorl::machine {

namespace {

// Walks of the table and of bit strings decline after this many pairs: the
// definitions would not end on a cyclic one.
constexpr size_t WALK_LIMIT = 1 << 12;

// (cdr (get c chars id)): the bits of [c], or none when the definition would
// not find them (err 'unknown) or would fail on the table.
std::optional<Value const*> character_bits(Value const& table, Value const& c)
{
    Value const* rest = &table;
    for (size_t walked = 0; rest->is_pair(); ++walked) {
        if (walked == WALK_LIMIT)
            return std::nullopt;
        Value const& entry = rest->car();
        if (entry.is_pair()) {
            if (value::identical(entry.car(), c))
                return &entry.cdr();
        } else if (!entry.is_nil()) {
            return std::nullopt; // car of an atom
        }
        rest = &rest->cdr();
    }
    return std::nullopt; // not found, or the cdr of an atom
}

// vorl/bits-less on [x] and [y]; none where the definition fails.
std::optional<bool> bits_less(Value const* x, Value const* y)
{
    for (size_t walked = 0; walked < WALK_LIMIT; ++walked) {
        if (y->is_nil())
            return false;
        if (x->is_nil())
            return true;
        if (!x->is_pair() || !y->is_pair())
            return std::nullopt;
        if (!value::identical(x->car(), y->car()))
            return x->car().is_character() && x->car().as_character() == U'0';
        x = &x->cdr();
        y = &y->cdr();
    }
    return std::nullopt;
}

// bin< of two characters: the character entry of comfns.
std::optional<bool> character_less(Value const& table, Value const& x, Value const& y)
{
    if (!x.is_character() || !y.is_character())
        return std::nullopt;
    auto x_bits = character_bits(table, x);
    if (!x_bits)
        return std::nullopt;
    auto y_bits = character_bits(table, y);
    if (!y_bits)
        return std::nullopt;
    return bits_less(*x_bits, *y_bits);
}

} // namespace

Value fast_character_order(Evaluator& evaluator, Value const* globe, std::span<Value const> arguments)
{
    if (!evaluator.compiler_active())
        return Value();
    auto& guard = evaluator.library().library_guard;
    if (!globe || !guard.matches(evaluator.generation(), *globe))
        return Value();
    auto chars = guard.expected.find(std::string_view("chars"));
    if (chars == guard.expected.end())
        return Value();
    Value const& table = chars->second;

    std::vector<Value const*> values;
    Value const* rest = &arguments[0];
    for (; rest->is_pair(); rest = &rest->cdr()) {
        if (values.size() == WALK_LIMIT)
            return Value();
        values.push_back(&rest->car());
    }
    if (!rest->is_nil())
        return Value();
    if (arguments[1].is_true())
        std::reverse(values.begin(), values.end());
    bool const negated = arguments[2].is_true();
    // pairwise: each pair in turn, stopping at the first that fails.
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        auto less = character_less(table, *values[i], *values[i + 1]);
        if (!less)
            return Value();
        if (*less == negated)
            return Value::pair(Value(), Value());
    }
    return Value::pair(value::truth(true), Value());
}

} // namespace vorl::machine
