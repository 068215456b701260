/*
 * Looks up a startup image embedded in the program and views its bytes without copying them,
 * treating an empty image like an absent one.
 */
#include "evaluator/images.h"

#include "support/embedded.h"
#include "support/messages.h"

#include <string>

namespace vorl::evaluator {

Result<std::span<uint8_t const>> built_in_image(std::string_view name)
{
    auto bytes = support::embedded::find(support::embedded::startup_images(), name);
    if (!bytes || bytes->empty())
        return Error(msg::missing_startup_image(name));
    return std::span<uint8_t const>(reinterpret_cast<uint8_t const*>(bytes->data()), bytes->size());
}

} // namespace vorl::evaluator
