// A marker is recognised by reading ahead with a second reader, so that a
// word that merely begins with "=" or "~" is left to the main reader as the
// next example's form.
#include "document/examples.h"

#include "bootstrap_reader/reader.h"

namespace vorl::document {

namespace {

// The arrow of the marker that follows [position] in [text], if one does.
std::optional<Example::Arrow> marker_after(std::string_view text, size_t position)
{
    bootstrap_reader::Reader ahead(text.substr(position));
    ahead.skip_trivia();
    if (ahead.at_end())
        return std::nullopt;
    char next = ahead.text()[ahead.position()];
    if (next != '=' && next != '~')
        return std::nullopt;
    auto form = ahead.read_form();
    if (form.is_error())
        return std::nullopt;
    if (form.value().is_symbol("=>"))
        return Example::Equal;
    if (form.value().is_symbol("~=>"))
        return Example::Different;
    return std::nullopt;
}

} // namespace

Result<Examples> examples(std::string_view text)
{
    Examples result;
    bootstrap_reader::Reader reader(text);
    size_t start = 0;
    while (true) {
        reader.skip_trivia();
        if (reader.at_end())
            break;
        Example example;
        example.form = TRY(reader.read_form());
        size_t form_end = reader.position();
        example.source = text.substr(start, form_end - start);
        if (auto arrow = marker_after(text, form_end)) {
            TRY(reader.read_form());
            example.expected = TRY(reader.read_form());
            example.arrow = *arrow;
        }
        start = reader.position();
        result.examples.push_back(std::move(example));
    }
    result.tail = text.substr(start);
    return result;
}

} // namespace vorl::document
