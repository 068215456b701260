// The step functions of the Bel-level evaluator. Each does the one dispatch of
// its Bel definition and answers the next call as an Apply step of a global
// (or of a handler or future found in the data), so the evaluator's loop runs
// on the machine without frames and each next call meets its own native entry.
// Cases that need a new closure or another thread's turn decline to the
// definition.
#include "value/pair.h"
#include "compiled/core/bridge.h"
#include "value/symbols.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"

#include <optional>

namespace vorl::compiled::core {

namespace {

// A step to continue with, or none to decline.
using Answer = Result<std::optional<Step>>;

// The global [name], read at the call without the cache.
Result<Value> global(Evaluator& evaluator, std::string_view name)
{
    Value const* value = evaluator.globals().find(name);
    if (!value)
        return Error("unbound symbol: " + std::string(name));
    return *value;
}

std::optional<Step> apply(Value function, ArgumentVector arguments)
{
    return Step::applying(std::move(function), std::move(arguments));
}

NativeOutcome outcome(Answer answer)
{
    if (answer.is_error())
        return NativeOutcome::failure(answer.release_error().message);
    auto step = answer.release_value();
    if (!step)
        return NativeOutcome::decline();
    return NativeOutcome::next(std::move(*step));
}

Answer ev_step(Evaluator& evaluator, Value const& stack, Value const& r, Value const& m)
{
    // The top entry (e a) and the rest of the stack.
    Value top = TRY(value::pair_field(stack, true));
    Value e = TRY(value::pair_field(top, true));
    Value a = TRY(value::pair_field(TRY(value::pair_field(top, false)), true));
    Value s = TRY(value::pair_field(stack, false));
    Value const one[] = { e };
    // A literal evaluates to itself.
    if (TRY(literal(evaluator, one)).is_true())
        return apply(TRY(global(evaluator, "mev")), { std::move(s), Value::pair(e, r), m });
    // A variable.
    if (TRY(variable(evaluator, one)).is_true())
        return apply(TRY(global(evaluator, "vref")), { std::move(e), std::move(a), std::move(s), r, m });
    // An improper list is malformed.
    if (TRY(proper(evaluator, one)).is_nil())
        return apply(TRY(global(evaluator, "sigerr")), { constant(sym::malformed), std::move(s), r, m });
    // A special form, found by the identity of its head.
    Value head = TRY(value::pair_field(e, true));
    Value cell = TRY(bootstrap_global_cell(head, TRY(global(evaluator, "forms"))));
    if (cell.is_true())
        return apply(TRY(value::pair_field(cell, false)), { TRY(value::pair_field(e, false)), std::move(a), std::move(s), r, m });
    // An ordinary call.
    return apply(TRY(global(evaluator, "evcall")), { std::move(e), std::move(a), std::move(s), r, m });
}

Answer mev_step(Evaluator& evaluator, Value const& s, Value const& r, Value const& machine)
{
    Value p = TRY(value::pair_field(machine, true));
    Value g = TRY(value::pair_field(TRY(value::pair_field(machine, false)), true));
    if (s.is_nil()) {
        if (p.is_nil())
            return std::optional<Step>(Step::returning(TRY(value::pair_field(r, true))));
        return apply(TRY(global(evaluator, "sched")), { std::move(p), std::move(g) });
    }
    if (p.is_nil())
        return apply(TRY(global(evaluator, "ev")), { s, r, Value::list({ Value(), std::move(g) }) });
    // Other threads are waiting: the definition decides whose turn it is.
    return std::optional<Step>();
}

Answer evmark_step(Evaluator& evaluator, Value const& e, Value const& s, Value const& r, Value const& m)
{
    Value kind = TRY(value::pair_field(e, true));
    if (kind.is_symbol("fut"))
        return apply(TRY(value::pair_field(TRY(value::pair_field(e, false)), true)), { s, r, m });
    if (kind.is_symbol("bind"))
        return apply(TRY(global(evaluator, "mev")), { s, r, m });
    if (kind.is_symbol("loc"))
        return apply(TRY(global(evaluator, "sigerr")), { constant(sym::unfindable), s, r, m });
    if (kind.is_symbol("prot"))
        return std::optional<Step>(); // needs a new continuation closure
    return apply(TRY(global(evaluator, "sigerr")), { constant(sym::unknown_mark), s, r, m });
}

} // namespace

NativeOutcome ev(Evaluator& evaluator, std::span<Value const> arguments)
{
    return outcome(ev_step(evaluator, arguments[0], arguments[1], arguments[2]));
}

NativeOutcome mev(Evaluator& evaluator, std::span<Value const> arguments)
{
    return outcome(mev_step(evaluator, arguments[0], arguments[1], arguments[2]));
}

NativeOutcome evmark(Evaluator& evaluator, std::span<Value const> arguments)
{
    // The environment, arguments[1], is not needed natively.
    return outcome(evmark_step(evaluator, arguments[0], arguments[2], arguments[3], arguments[4]));
}

} // namespace vorl::compiled::core
