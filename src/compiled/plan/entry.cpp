// The entry of the plan compiler: its preconditions, the planning context and
// the dispatch of a top-level form. A few heads are planned only as a whole
// top-level form; everything else goes to the form planner.
#include "compiled/plan/planner.h"
#include "compiled/plan/shared.h"
#include "value/bel_data.h"
#include "evaluator/closure.h"
#include "evaluator/accelerated.h"
#include "compiled/host.h"

namespace vorl::compiled::plan {

namespace {

// libfns: (NAME (lit clo nil PARAMS BODY) CLOSURE) for each library function
// a plan may call directly that is bound to a host closure, in the order of
// the accelerated names.
Value library_functions(Evaluator& evaluator)
{
    std::vector<Value> entries;
    for (auto const& row : evaluator::accelerated::rows()) {
        if (!row.uses_as(evaluator::accelerated::direct))
            continue;
        std::string_view name = row.name;
        Value const* value = host::find_global(evaluator, name);
        if (!value || !value->is_closure())
            continue;
        Closure const& closure = value->as_closure();
        Value clo = value::symbol("clo");
        Value definition = Value::list({ constant(sym::lit), clo, Value(), closure.params, closure.body });
        entries.push_back(Value::list({ value::symbol(name), std::move(definition), *value }));
    }
    return Value::list(std::move(entries));
}

Result<Value> dispatch(Evaluator& evaluator, Value const& form, Value const& ctx, Value const& fuel)
{
    Value top = constant(sym::t);
    auto general = [&]() { return public_plan_form(evaluator, form, Value(), Value(), ctx, fuel, top); };
    if (is_atom(form) || TRY(context_guard(ctx)).is_nil())
        return general();
    Value head = TRY(car(form));
    Value rest = TRY(cdr(form));
    if (head.is_symbol("apply")) {
        Value planned = TRY(public_plan_apply_or(evaluator, rest, ctx, fuel));
        return planned.is_nil() ? general() : planned;
    }
    if (head.is_symbol("catch")) {
        if (TRY(public_plan_current_library_binding(evaluator, head, ctx)).is_nil()
            || !TRY(public_plan_form_entry(evaluator, head, ctx)).is_nil())
            return general();
        return public_plan_immediate_catch(evaluator, rest, ctx, fuel);
    }
    if (head.is_symbol("ccc")) {
        if (TRY(public_plan_builtin_form(evaluator, head, ctx)).is_nil())
            return general();
        return public_plan_immediate_ccc(evaluator, rest, ctx, fuel);
    }
    if (head.is_symbol("nof") || head.is_symbol("do")) {
        if (TRY(public_plan_current_library_binding(evaluator, head, ctx)).is_nil())
            return general();
        if (head.is_symbol("nof"))
            return public_plan_repeat(evaluator, rest, Value(), Value(), ctx, fuel, top);
        return public_plan_do_with_literal_tail(evaluator, rest, Value(), Value(), ctx, fuel, top);
    }
    return general();
}

} // namespace

Value plan_fuel(size_t units) { return Value::repeated(units, Value()); }

std::optional<Value> planning_context(Evaluator& evaluator)
{
    if (!host::compiler_active(evaluator))
        return std::nullopt;
    Value const* globe = host::find_global(evaluator, "globe");
    Value const* forms = host::find_global(evaluator, "forms");
    if (!globe || !forms)
        return std::nullopt;
    Value guard = truth(host::library_holds(evaluator, *globe));
    return Value::list({ *globe, *forms, library_functions(evaluator), value::PUBLIC_LOOKUP_FUEL(), std::move(guard) });
}

std::optional<Value> make_public_plan(Evaluator& evaluator, Value form)
{
    auto ctx = planning_context(evaluator);
    if (!ctx)
        return std::nullopt;
    auto answer = dispatch(evaluator, form, *ctx, plan_fuel());
    if (answer.is_error() || !answer.value().is_pair())
        return std::nullopt;
    return answer.value().car();
}

} // namespace vorl::compiled::plan
