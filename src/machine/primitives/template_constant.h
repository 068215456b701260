// The walk of the library's backquote expansion over a template that holds
// no comma, answered on the host.
#pragma once

#include "value/value.h"

namespace vorl::machine {

// (template-constant E) of vorl/fast-library: t when the backquote expansion
// (bqex) surely leaves [template] unchanged: no pair reached through cars and
// cdrs has the symbol bquote, comma or comma-at as its car, and every atom
// reached is nil, a symbol, a character or a stream, so the expansion only
// walks it and answers it quoted. Nil when that does not hold, and
// when the walk passes a bound on the pairs it visits (a cyclic template, on
// which the expansion never ends, or one so shared that its walk would
// take too long).
Value fast_template_constant(Value const& template_value);

} // namespace vorl::machine
