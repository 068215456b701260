#include "host/document_repl/bel_text.h"

#include "common/utf8.h"
#include "eval/bel_data.h"

namespace vorl::document_repl {

Result<std::string> bel_text(Value const& value)
{
    // The whole list is checked for properness first, so a dotted list of
    // non-characters reports the list, as the conversion always has.
    auto elements = TRY(eval::proper_list(value));
    std::string text;
    text.reserve(elements.size());
    for (auto const& element : elements) {
        if (!element.is_character())
            return Error("expected REPL text");
        utf8::append(text, element.as_character());
    }
    return text;
}

} // namespace vorl::document_repl
