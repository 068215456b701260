// The primitive vorl/source: Bel code reads and copies the source sites that
// pairs carry, so that the reader, the macro expanders and error reports can
// keep track of where forms came from. Every shape it does not know fails.
#pragma once

#include "machine/forward.h"
#include "value/value.h"
#include "support/result.h"
#include "evaluator/forward.h"

#include <span>

namespace vorl::machine {

// (vorl/source OPERATION X [Y]): location, located-p, same-file, copy-site,
// remember; "invalid source metadata operation" for anything else.
Result<Value> primitive_source(Evaluator& evaluator, std::span<Value const> arguments);

// Gives the pair [form] the site of [origin] (when that is a pair with a
// site) or an empty site, unless [form] has a site already.
void remember_site(Pair& form, Value const& origin);

} // namespace vorl::machine
