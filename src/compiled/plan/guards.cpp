// The guards that let a planner give a name its library meaning. A global
// still has its library value while its cell in globe holds the very value of
// its cell in vorl/printer-globe, the library's own copy of globe taken when
// the library was complete. Special forms are of two kinds: the evaluator's
// built-in table (the host global forms, saved in the planning context) and
// the registry that a program keeps in globe's cell named forms; a name
// registered there counts as a special form too.
#include "compiled/plan/planner.h"
#include "compiled/plan/shared.h"
#include "support/messages.h"
#include "value/bel_data.h"
#include "compiled/host.h"

namespace vorl::compiled::plan {

Result<Value> public_plan_current_library_binding(Evaluator& evaluator, Value const& name, Value const& ctx)
{
    Value fuel = TRY(context_lookup_fuel(ctx));
    Value in_globe = TRY(public_plan_cell(evaluator, name, TRY(context_globe(ctx)), fuel));
    Value const* printer_globe = host::find_global(evaluator, "vorl/printer-globe");
    if (!printer_globe)
        return Error(msg::unbound_symbol("vorl/printer-globe"));
    // Looked up even when globe has no cell, so that the plan fails the
    // same way for every name.
    Value in_library = TRY(public_plan_cell(evaluator, name, *printer_globe, fuel));
    if (in_globe.is_nil() || in_library.is_nil())
        return Value();
    return truth(value::identical(TRY(cdr(in_globe)), TRY(cdr(in_library))));
}

Result<Value> public_plan_public_form(Evaluator& evaluator, Value const& name, Value const& ctx)
{
    Value fuel = TRY(context_lookup_fuel(ctx));
    Value registry = TRY(public_plan_cell(evaluator, constant(sym::forms), TRY(context_globe(ctx)), fuel));
    if (registry.is_nil())
        return Value();
    return public_plan_cell(evaluator, name, TRY(cdr(registry)), fuel);
}

Result<Value> public_plan_form_entry(Evaluator& evaluator, Value const& name, Value const& ctx)
{
    Value registered = TRY(public_plan_public_form(evaluator, name, ctx));
    if (!registered.is_nil())
        return registered;
    return public_plan_cell(evaluator, name, TRY(context_forms(ctx)), TRY(context_lookup_fuel(ctx)));
}

Result<Value> public_plan_builtin_form(Evaluator& evaluator, Value const& name, Value const& ctx)
{
    if (!TRY(public_plan_public_form(evaluator, name, ctx)).is_nil())
        return Value();
    return public_plan_cell(evaluator, name, TRY(context_forms(ctx)), TRY(context_lookup_fuel(ctx)));
}

} // namespace vorl::compiled::plan
