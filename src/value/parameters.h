// Which parameter lists the host may bind itself. The library's pass reads a
// pattern in this order: nil, a literal (t, nil, o, apply, a character, a
// stream, a pair whose car is lit, a string), a variable, a typed (t ...) or
// optional (o ...) form, and a list to take apart. A list tail that starts
// with lit is therefore a literal, and binding it fails with literal-parm,
// whatever the arguments. Host binders, planners and translations bind plain
// lists only (variables in every element, a variable or nil at the end) and
// leave every other list to the definitions.
#pragma once

#include "value/value.h"

#include <cstddef>

namespace vorl::value {

// A symbol pass binds as a variable: any but t, nil, o and apply.
inline bool variable_symbol(Value const& value)
{
    return value.is_symbol() && !value.is_symbol("t") && !value.is_symbol("o") && !value.is_symbol("apply")
        && !value.is_symbol("nil");
}

// An element of a plain parameter list: a variable other than lit, since the
// tail it starts is a literal to pass.
inline bool plain_parameter(Value const& element) { return variable_symbol(element) && !element.is_symbol("lit"); }

// The end of a plain parameter list: nil, or a variable that takes the rest.
inline bool plain_rest(Value const& end) { return end.is_nil() || variable_symbol(end); }

// Whether [parameters] is a plain list of at most [limit] elements.
inline bool plain_parameters(Value const& parameters, size_t limit)
{
    Value const* rest = &parameters;
    for (size_t walked = 0; rest->is_pair(); ++walked) {
        if (walked == limit || !plain_parameter(rest->car()))
            return false;
        rest = &rest->cdr();
    }
    return plain_rest(*rest);
}

} // namespace vorl::value
