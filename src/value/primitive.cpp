/*
 * Translates primitives to Bel names, and names or stored ids back, through one table indexed by
 * id.
 */
#include "value/primitive.h"

#include <array>

namespace vorl::value {

namespace {

constexpr std::array<std::string_view, PRIMITIVE_COUNT> PRIMITIVE_NAMES = {
#define VORL_PRIMITIVE_NAME(number, enumerator, name) name,
    VORL_ENUMERATE_PRIMITIVES(VORL_PRIMITIVE_NAME)
#undef VORL_PRIMITIVE_NAME
};

// An entry numbered 26 fails to compile until PRIMITIVE_COUNT is raised to 27.
#define VORL_PRIMITIVE_CHECK(number, enumerator, name) \
    static_assert(static_cast<size_t>(Primitive::enumerator) == number && number < PRIMITIVE_COUNT);
VORL_ENUMERATE_PRIMITIVES(VORL_PRIMITIVE_CHECK)
#undef VORL_PRIMITIVE_CHECK

} // namespace

std::string_view primitive_name(Primitive primitive)
{
    // Unchecked index: raw bytes must pass primitive_from_id before they get here.
    return PRIMITIVE_NAMES[static_cast<size_t>(primitive)];
}

std::optional<Primitive> primitive_named(std::string_view name)
{
    for (size_t id = 0; id < PRIMITIVE_COUNT; ++id) {
        if (PRIMITIVE_NAMES[id] == name)
            return static_cast<Primitive>(id);
    }
    return std::nullopt;
}

std::optional<Primitive> primitive_from_id(uint8_t id)
{
    // Ids 0 to 25 pass; the cast alone would accept 26 and index past the table.
    if (id >= PRIMITIVE_COUNT)
        return std::nullopt;
    return static_cast<Primitive>(id);
}

} // namespace vorl::value
