// One pass over the list: characters are appended while the spine is walked,
// and a cycle is caught with Brent's method, so a long document line costs no
// copy of its elements and a cyclic list cannot hang the conversion.
#include "host/document_repl/bel_text.h"

#include "common/utf8.h"

namespace vorl::document_repl {

Result<std::string> bel_text(Value const& value)
{
    std::string text;
    bool text_so_far = true;
    Pair const* checkpoint = nullptr;
    size_t steps = 0;
    size_t limit = 1;
    Value const* cursor = &value;
    while (cursor->is_pair()) {
        Pair const& pair = cursor->as_pair();
        if (text_so_far) {
            if (pair.car().is_character())
                utf8::append(text, pair.car().as_character());
            else
                text_so_far = false; // reported only once the list proves proper
        }
        if (&pair == checkpoint)
            return Error("expected a proper list");
        if (++steps == limit) {
            checkpoint = &pair;
            limit *= 2;
            steps = 0;
        }
        cursor = &pair.cdr();
    }
    if (!cursor->is_nil())
        return Error("expected a proper list");
    if (!text_so_far)
        return Error("expected REPL text");
    return text;
}

} // namespace vorl::document_repl
