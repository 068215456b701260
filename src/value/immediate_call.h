// A pre-decoded call of a literal primitive on one literal operand, the
// expansion ((lit prim NAME) (lit . X)) of a static-macro call site. It is
// owned by the HostExpansion cached on that call site.
#pragma once

#include "value/name.h"
#include "value/value.h"

#include <cstdint>

namespace vorl::value {

struct ImmediateCall {
    // The operand form (lit . X) as found in the expansion; a lit form
    // evaluates to itself, so it is passed to the primitive unevaluated.
    Value operand;
    // The primitive's name NAME.
    Ref<Name> primitive;
    // The resolved primitive id; UNRESOLVED until the frame-free path fills it.
    uint8_t resolved { UNRESOLVED };

    static constexpr uint8_t UNRESOLVED = 255;
};

} // namespace vorl::value
