// The startup images built into the program, by name.
#pragma once

#include "support/result.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace vorl::evaluator {

// The bytes of the built-in image [name] (support::embedded::ROUTER_IMAGE and its
// siblings); "missing startup image: NAME" when the program has none.
Result<std::span<uint8_t const>> built_in_image(std::string_view name);

} // namespace vorl::evaluator
