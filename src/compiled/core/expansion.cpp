// The bootstrap expansion helpers: the expanders behind the host's static
// macros if, fn and let, the global-cell lookup and list reversal. The list
// walkers are loops with no bound; the only failure of a walk is the car or
// cdr of an atom other than nil.
#include "support/messages.h"
#include "value/pair.h"
#include "compiled/core/expansion.h"
#include "value/symbols.h"
#include "compiled/host.h"
#include "value/bel_data.h"

namespace vorl::compiled::core {

Result<Value> bootstrap_global_cell(std::span<Value const> arguments)
{
    return bootstrap_global_cell(arguments[0], arguments[1]);
}

Result<Value> bootstrap_global_cell(Value const& name, Value const& bindings)
{
    Value current = bindings;
    while (!current.is_nil()) {
        Value cell = TRY(value::pair_field(current, true));
        Value key = TRY(value::pair_field(cell, true));
        if (value::identical(key, name))
            return cell;
        current = TRY(value::pair_field(current, false));
    }
    return Value();
}

Result<Value> bootstrap_expand_if_rest(Value const& clauses)
{
    // (a b c d e) becomes (vorl-branch a b (vorl-branch c d e)): the tests and
    // branches are collected first, then the forms are built from the inside.
    std::vector<std::pair<Value, Value>> branches;
    Value current = clauses;
    Value innermost;
    while (!current.is_nil()) {
        Value rest = TRY(value::pair_field(current, false));
        if (rest.is_nil()) {
            innermost = TRY(value::pair_field(current, true));
            break;
        }
        branches.emplace_back(TRY(value::pair_field(current, true)), TRY(value::pair_field(rest, true)));
        current = TRY(value::pair_field(rest, false));
    }
    for (auto it = branches.rbegin(); it != branches.rend(); ++it)
        innermost = Value::list({ constant(sym::vorl_branch), it->first, it->second, std::move(innermost) });
    return innermost;
}

Result<Value> bootstrap_parameter_list_p(Evaluator&, std::span<Value const> arguments)
{
    // Classified as the type primitive does: nil is a symbol; host closures
    // and primitives are pairs, whose car fails.
    Value const* current = &arguments[0];
    while (true) {
        if (current->is_nil() || current->is_symbol())
            return constant(sym::t);
        if (!current->is_pair()) {
            if (current->is_closure() || current->is_primitive())
                return Error(msg::expected_pair);
            return Value();
        }
        Value const& first = current->car();
        if (first.is_nil() || !first.is_symbol())
            return Value();
        current = &current->cdr();
    }
}

} // namespace vorl::compiled::core
