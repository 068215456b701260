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

bool is_variable(Value const& value, Value const& vmark)
{
    if (value.is_pair())
        return value::identical(value.car(), vmark);
    return value.is_symbol() && !literal_symbol(value);
}

// okenv: every element of [environment] is a pair.
bool environment_ok(Value const& environment)
{
    Value const* rest = &environment;
    for (size_t walked = 0; rest->is_pair(); ++walked) {
        if (walked == WALK_LIMIT || !rest->car().is_pair())
            return false;
        rest = &rest->cdr();
    }
    return rest->is_nil();
}

bool parameters_ok(Value const& parameters, Value const& vmark, unsigned depth);

// oktoparm: a typed (t VAR TEST) or optional (o VAR DEFAULT) parameter.
bool typed_or_optional_ok(Value const& spec, Value const& vmark, unsigned depth)
{
    if (!spec.is_pair() || !spec.cdr().is_pair() || !parameters_ok(spec.cdr().car(), vmark, depth + 1))
        return false;
    Value const& more = spec.cdr().cdr();
    if (!spec.car().is_symbol("o") && more.is_nil())
        return false;
    return more.is_nil() || (more.is_pair() && more.cdr().is_nil());
}

// okparms, for patterns nested at most 64 deep and 4096 long.
bool parameters_ok(Value const& parameters, Value const& vmark, unsigned depth)
{
    if (depth > 64)
        return false;
    Value const* rest = &parameters;
    for (size_t walked = 0; walked < 4096; ++walked) {
        Value const& pattern = *rest;
        if (pattern.is_nil() || is_variable(pattern, vmark))
            return true;
        if (!pattern.is_pair())
            return false;
        Value const& first = pattern.car();
        if (first.is_symbol("t"))
            return typed_or_optional_ok(pattern, vmark, depth);
        if (first.is_pair() && first.car().is_symbol("o")) {
            if (!typed_or_optional_ok(first, vmark, depth))
                return false;
        } else if (!parameters_ok(first, vmark, depth + 1)) {
            return false;
        }
        rest = &pattern.cdr();
    }
    return false;
}

} // namespace

// (closure-ok ENV PARMS): t when okenv and okparms both accept.
Value fast_closure_ok(Evaluator& evaluator, std::span<Value const> arguments)
{
    if (!evaluator.compiler_active())
        return Value();
    Value const* vmark = marker_global(evaluator, Marker::vmark);
    if (!vmark || !environment_ok(arguments[0]) || !parameters_ok(arguments[1], *vmark, 0))
        return Value();
    return value::truth(true);
}

// (bind PARMS ARGS ENV): the environment pass builds when PARMS are a plain
// list and ARGS fit them; nil declines.
Value fast_bind(Evaluator& evaluator, std::span<Value const> arguments)
{
    if (!evaluator.compiler_active())
        return Value();
    Value environment = arguments[2];
    Value const* parameters = &arguments[0];
    Value const* values = &arguments[1];
    for (size_t walked = 0; parameters->is_pair(); ++walked) {
        Value const& parameter = parameters->car();
        if (walked == WALK_LIMIT || !value::plain_parameter(parameter) || !values->is_pair())
            return Value();
        environment = Value::pair(Value::pair(parameter, values->car()), std::move(environment));
        parameters = &parameters->cdr();
        values = &values->cdr();
    }
    if (parameters->is_nil())
        return values->is_nil() ? Value::pair(std::move(environment), Value()) : Value();
    if (!value::variable_symbol(*parameters))
        return Value();
    return Value::pair(Value::pair(Value::pair(*parameters, *values), std::move(environment)), Value());
}

} // namespace vorl::machine
