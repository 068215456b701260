/*
 * Follows a path of car and cdr letters into a value; an empty path gives the value itself.
 */
#include "compiled/literal_slots.h"

namespace vorl::compiled {

std::optional<Value> literal_at(Value const& value, std::string_view path)
{
    Value const* current = &value;
    for (char letter : path) {
        if (!current->is_pair())
            return std::nullopt;
        current = letter == 'a' ? &current->car() : &current->cdr();
    }
    return *current;
}

} // namespace vorl::compiled
