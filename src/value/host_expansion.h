// The cached static-macro expansion of one call site, held by the call-site
// pair. It is used only while its generation equals the evaluator generation
// and its macro is identical to the current value of the operator symbol.
#pragma once

#include "value/immediate_call.h"
#include "value/value.h"

#include <cstdint>
#include <optional>

namespace vorl::value {

struct HostExpansion {
    // The static macro that produced the expansion.
    Value macro;
    // The expansion, a Bel form.
    Value form;
    // The evaluator generation after the macro ran.
    uint64_t generation { 0 };
    // Present when the expansion is a literal primitive on one literal and was
    // valid when cached.
    std::optional<ImmediateCall> immediate;
};

} // namespace vorl::value
