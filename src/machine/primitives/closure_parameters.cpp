// The Bel-level evaluator's checks of a closure served by vorl/fast-library:
// whether its environment and parameter list are well formed (okenv,
// okparms), and the environment pass builds for a plain parameter list. Each
// answers what the evaluator's definitions would, or nil to let them; both
// serve only while the compiled library is active.
#include "machine/primitives/fast_library.h"

#include "value/bel_data.h"
#include "value/pair.h"
#include "value/parameters.h"
#include "evaluator/evaluator.h"

namespace vorl::machine {

namespace {

// okenv: every element of [environment] is a pair.
bool environment_ok(Value const& environment)
{
    return every_element(environment, [](Value const& element) { return element.is_pair(); });
}

} // namespace

// (closure-ok ENV PARMS): t when okenv and okparms both accept.
Value fast_closure_ok(Evaluator& evaluator, std::span<Value const> arguments)
{
    if (!evaluator.compiler_active())
        return Value();
    Value const* vmark = marker_global(evaluator, Marker::vmark);
    if (!vmark || !environment_ok(arguments[0]) || !value::parameters_ok(arguments[1], *vmark))
        return Value();
    return value::truth(true);
}

// (bind PARMS ARGS ENV): the environment pass builds when PARMS are a plain
// list and ARGS fit them; nil declines.
Value fast_bind(Evaluator& evaluator, std::span<Value const> arguments)
{
    if (!evaluator.compiler_active())
        return Value();
    auto environment = value::plain_environment(arguments[0], arguments[1], arguments[2], value::PLAIN_BINDING_LIMIT);
    return environment ? Value::pair(std::move(*environment), Value()) : Value();
}

} // namespace vorl::machine
