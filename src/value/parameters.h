// The one home of the parameter rules the host binds by. The library's pass
// reads a pattern in this order: nil, a literal (t, nil, o, apply, a
// character, a stream, a pair whose car is lit, a string), a variable, a
// typed (t ...) or optional (o ...) form, and a list to take apart. A list
// tail that starts with lit is therefore a literal, and binding it fails with
// literal-parm, whatever the arguments. Host binders, planners and
// translations bind plain lists only (variables in every element, a variable
// or nil at the end) and leave every other list to the definitions: what is
// plain, plain_parameter and plain_rest decide, and every walk below asks
// them. okparms (parameters_ok) accepts what pass may bind.
//
// Callers: the fast-library's bind and closure-ok and the compiled
// closure_step (plain_environment, parameters_ok), callbacks made host
// closures (plain_variables), the planners (pair_parameters in
// public_plan_parameters, plain_parameter for ccc's parameter).
//
// Not here: the host machine's own closures (machine/apply.cpp
// bind_parameters, evaluator/scope.h rebind and layouts) bind the bootstrap
// language, whose rules differ (any symbol is a variable, no literal, typed
// or optional forms, its own failure texts) and whose values come in a span
// moved from, not a list; that walk is the machine's hottest and stays
// written out there.
#pragma once

#include "value/bel_data.h"
#include "value/value.h"

#include <cstddef>
#include <optional>

namespace vorl::value {

// Bel's variable: a symbol other than t, nil, o and apply (those evaluate to
// themselves), what pass binds and what evaluation looks up.
inline bool variable_symbol(Value const& value)
{
    return value.is_symbol() && !value.is_symbol("t") && !value.is_symbol("o") && !value.is_symbol("apply")
        && !value.is_symbol("nil");
}

// variable: a variable symbol, or a uvar (a pair whose car is [vmark]).
inline bool is_variable(Value const& value, Value const& vmark)
{
    if (value.is_pair())
        return identical(value.car(), vmark);
    return variable_symbol(value);
}

// An element of a plain parameter list: a variable other than lit, since the
// tail it starts is a literal to pass.
inline bool plain_parameter(Value const& element) { return variable_symbol(element) && !element.is_symbol("lit"); }

// The end of a plain parameter list: nil, or a variable that takes the rest.
inline bool plain_rest(Value const& end) { return end.is_nil() || variable_symbol(end); }

// The longest plain list the host binds for the Bel-level evaluator.
constexpr size_t PLAIN_BINDING_LIMIT = size_t(1) << 16;

// Whether [parameters] is a plain list of at most [limit] elements, calling
// [visit](NAME, REST) on each variable in order, REST true for the one at the
// end; false as soon as a visit answers false.
template<typename Visit>
bool plain_variables(Value const& parameters, size_t limit, Visit&& visit)
{
    Value const* rest = &parameters;
    for (size_t walked = 0; rest->is_pair(); ++walked) {
        if (walked == limit || !plain_parameter(rest->car()) || !visit(rest->car(), false))
            return false;
        rest = &rest->cdr();
    }
    return plain_rest(*rest) && (rest->is_nil() || visit(*rest, true));
}

// How a plain list met its arguments: Paired; NotPlain (an element not a
// plain parameter, more than the limit, or an end neither nil nor a
// variable); TooFew or TooMany values; Stopped by the visit.
enum class Pairing { Paired, NotPlain, TooFew, TooMany, Stopped };

// Pairs the plain list [parameters] of at most [limit] elements with the
// list [values]: [visit](NAME, VALUE, REST) for each element and its value,
// then for a rest variable and the values left (REST true). Stops at the
// first fault; the visits made before it stand.
template<typename Visit>
Pairing pair_parameters(Value const& parameters, Value const& values, size_t limit, Visit&& visit)
{
    Value const* rest = &parameters;
    Value const* left = &values;
    for (size_t walked = 0; rest->is_pair(); ++walked) {
        Value const& name = rest->car();
        if (walked == limit || !plain_parameter(name))
            return Pairing::NotPlain;
        if (!left->is_pair())
            return Pairing::TooFew;
        if (!visit(name, left->car(), false))
            return Pairing::Stopped;
        rest = &rest->cdr();
        left = &left->cdr();
    }
    if (!plain_rest(*rest))
        return Pairing::NotPlain;
    if (rest->is_nil())
        return left->is_nil() ? Pairing::Paired : Pairing::TooMany;
    return visit(*rest, *left, true) ? Pairing::Paired : Pairing::Stopped;
}

// What pass makes of [environment] for the plain list [parameters] and the
// arguments [values]: a binding per variable consed on in order, the rest
// variable's last. None when the list is not plain or the values do not fit.
inline std::optional<Value> plain_environment(Value const& parameters, Value const& values, Value environment, size_t limit)
{
    Pairing pairing = pair_parameters(parameters, values, limit, [&](Value const& name, Value const& value, bool) {
        environment = Value::pair(Value::pair(name, value), std::move(environment));
        return true;
    });
    if (pairing != Pairing::Paired)
        return std::nullopt;
    return environment;
}

// How far parameters_ok follows a pattern: nested at most MAX_PATTERN_NESTING
// deep, along at most MAX_PATTERN_TAILS tails of each list. It answers false
// beyond either, and the definitions decide.
inline constexpr unsigned MAX_PATTERN_NESTING = 64;
inline constexpr size_t MAX_PATTERN_TAILS = 4096;

// okparms: whether pass may bind [parameters] (variables as is_variable
// reads them with [vmark]), within the bounds above; false beyond.
bool parameters_ok(Value const& parameters, Value const& vmark, unsigned depth = 0);

// oktoparm: a typed (t VAR TEST) or optional (o VAR DEFAULT) parameter.
bool typed_or_optional_ok(Value const& spec, Value const& vmark, unsigned depth);

} // namespace vorl::value
