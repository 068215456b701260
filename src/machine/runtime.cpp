// Running Bel from the host without the Bel-level evaluator: a form on the
// host machine, a Bel global applied by name, and printing through the Bel
// printer. Each call is a fresh machine run in a new empty scope at depth 0.
#include "machine/step.h"
#include "evaluator/evaluator.h"
#include "support/messages.h"

namespace vorl::evaluator {

Result<Value> Evaluator::runtime_form(Value form)
{
    return run_step(machine::Step::evaluating(std::move(form)), make_ref<Scope>());
}

Result<Value> Evaluator::runtime_call(std::string_view name, std::vector<Value> arguments)
{
    Value const* function = m_globals.find(name);
    if (!function)
        return Error(msg::missing_runtime_function(name));
    return apply(*function, std::move(arguments));
}

Result<Value> Evaluator::apply(Value const& function, std::vector<Value> arguments)
{
    return run_step(machine::Step::applying(function, std::move(arguments)), make_ref<Scope>());
}

} // namespace vorl::evaluator
