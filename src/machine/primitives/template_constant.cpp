#include "machine/primitives/template_constant.h"

#include "value/bel_data.h"
#include "value/pair.h"
#include "value/symbols.h"

#include <vector>

namespace vorl::machine {

namespace {

// The walk visits a pair as often as the expansion does, once per path to
// it, and declines after this many visits.
constexpr size_t VISIT_LIMIT = size_t(1) << 23;

bool expansion_head(Value const& head)
{
    return head.is_symbol("bquote") || head.is_symbol("comma") || head.is_symbol("comma-at");
}

// Nil, symbols, characters and streams are atoms to the expansion; host
// functions and primitives, which type calls pairs, are left to it.
bool plain_atom(Value const& value)
{
    return value.is_nil() || value.is_symbol() || value.is_character() || value.is_stream();
}

} // namespace

Value fast_template_constant(Value const& template_value)
{
    std::vector<Pair const*> todo;
    if (template_value.is_pair())
        todo.push_back(&template_value.as_pair());
    else if (!plain_atom(template_value))
        return Value();
    for (size_t visits = 0; !todo.empty(); ++visits) {
        if (visits == VISIT_LIMIT)
            return Value();
        Pair const& pair = *todo.back();
        todo.pop_back();
        if (expansion_head(pair.car()))
            return Value();
        for (Value const* part : { &pair.cdr(), &pair.car() }) {
            if (part->is_pair())
                todo.push_back(&part->as_pair());
            else if (!plain_atom(*part))
                return Value();
        }
    }
    return value::truth(true);
}

} // namespace vorl::machine
