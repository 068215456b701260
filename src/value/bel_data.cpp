/*
 * Converts between UTF-8 text and Bel lists, and searches, reverses and compares Bel data. Text is
 * decoded one scalar value at a time into characters that become the elements of a list; bel_text
 * goes the other way, encoding while it walks. read_list_into and bel_text judge the SpineEnd that
 * walk_spine returns, value_for ignores it, and reverse_onto steps with pair_field instead.
 * Failures travel up as Result errors, and no state is kept between calls.
 */
#include "value/bel_data.h"
#include "support/messages.h"
#include "value/pair.h"
#include "support/utf8.h"
#include "os/source_site.h"

namespace vorl::value {

namespace {

// Decodes one scalar value; a sequence cut off by the end of the text gives
// U+FFFD for its lead byte instead of reading past the end.
char32_t next_scalar(std::string_view text, size_t& position)
{
    // Only the length announced by the lead byte is checked, so the text must already be valid
    // UTF-8 apart from a cut-off end. E2 82 at the end gives two U+FFFD here, one per byte, where
    // decode_lossy gives one.
    if (position + support::utf8::sequence_length(static_cast<unsigned char>(text[position])) > text.size()) {
        ++position;
        return 0xFFFD;
    }
    return support::utf8::decode(text, position);
}

} // namespace

Value list(std::vector<Value> values)
{
    return Value::list(std::move(values));
}

Value symbol(std::string_view text)
{
    return Value::symbol(Name::make(text));
}

Value text_value(std::string_view text)
{
    std::vector<Value> characters;
    // The byte count is an upper bound, since a character takes at least one byte.
    characters.reserve(text.size());
    for (size_t position = 0; position < text.size();)
        characters.push_back(Value::character(next_scalar(text, position)));
    return Value::list(std::move(characters));
}

Value lossy_text(std::string_view bytes)
{
    std::vector<Value> characters;
    characters.reserve(bytes.size());
    for (size_t position = 0; position < bytes.size();)
        characters.push_back(Value::character(support::utf8::decode_lossy(bytes, position)));
    return Value::list(std::move(characters));
}

Value source_text(std::string_view text, RefPtr<os::source::Source> source, uint64_t first_line)
{
    if (!source)
        return text_value(text);
    std::vector<char32_t> characters;
    characters.reserve(text.size());
    uint64_t line = first_line;
    for (size_t position = 0; position < text.size();) {
        char32_t code = next_scalar(text, position);
        if (code == '\n')
            ++line;
        characters.push_back(code);
    }
    // Built from the last character back, as a list is consed: a line feed
    // steps back to the line it ends before its own pair is made.
    auto site = make_ref<os::source::SourceSite>(line, source);
    Value result;
    for (size_t index = characters.size(); index > 0; --index) {
        char32_t code = characters[index - 1];
        if (code == '\n') {
            --line;
            site = make_ref<os::source::SourceSite>(line, source);
        }
        result = Value::pair(Value::character(code), std::move(result));
        result.as_pair().set_site(site);
    }
    return result;
}

std::vector<Value> text_words(std::string_view text)
{
    std::vector<Value> words;
    std::vector<Value> word;
    for (size_t position = 0; position < text.size();) {
        char32_t code = next_scalar(text, position);
        if (support::utf8::is_white_space(code)) {
            // The emptiness test keeps runs of white space from producing empty words. The same
            // vector then collects the next word, so it must be empty after the move.
            if (!word.empty())
                words.push_back(Value::list(std::move(word)));
            continue;
        }
        word.push_back(Value::character(code));
    }
    if (!word.empty())
        words.push_back(Value::list(std::move(word)));
    return words;
}

Result<void> read_list_into(Value const& list, std::vector<Value>& out)
{
    // On a cyclic list the walk may append some elements more than once before it reports the
    // cycle, so out is meaningful only on success.
    auto end = walk_spine(list, [&](Pair const& pair) {
        out.push_back(pair.car());
        return true;
    });
    if (end != SpineEnd::Nil)
        return Error(msg::expected_proper_list);
    return {};
}

Result<std::vector<Value>> proper_list(Value const& list)
{
    std::vector<Value> elements;
    TRY(read_list_into(list, elements));
    return elements;
}

std::optional<Value> value_for(Value const& key, Value const& list)
{
    std::optional<Value> found;
    walk_spine(list, [&](Pair const& pair) {
        Value const& element = pair.car();
        if (element.is_pair() && identical(element.car(), key))
            found = element.cdr();
        // Tests whether a value was stored, not what it is, so an entry whose cdr is nil still
        // ends the search. A dotted or cyclic list without a match simply gives nothing.
        return !found;
    });
    return found;
}

Result<Value> reverse_onto(Value items, Value tail)
{
    while (!items.is_nil()) {
        // Both fields are fetched before items is overwritten, which may release the pair they
        // come from. Items (a b) with tail (c) gives (b a c); a dotted end fails in pair_field on
        // the next round.
        auto next = TRY(pair_field(items, false));
        auto head = TRY(pair_field(items, true));
        tail = Value::pair(std::move(head), std::move(tail));
        items = std::move(next);
    }
    return tail;
}

bool identical(Value const& a, Value const& b)
{
    if (a.tag() != b.tag())
        return false;
    switch (a.tag()) {
    case Value::Tag::Nil:
        return true;
    case Value::Tag::Symbol:
        // Symbols made separately have their own name storage, so comparing addresses would tell
        // equal names apart.
        return a.as_name().same_text(b.as_name());
    case Value::Tag::Character:
    case Value::Tag::Stream:
    case Value::Tag::Primitive:
        return a.immediate() == b.immediate();
    case Value::Tag::Closure:
    case Value::Tag::Pair:
        return a.object() == b.object();
    }
    return false;
}

// One pass over the list: characters are appended while the spine is walked,
// so a long document line costs no copy of its elements.
Result<std::string> bel_text(Value const& value)
{
    std::string text;
    bool text_so_far = true;
    // The visitor goes on after a non-character so that an improper list is reported first, even
    // when it also holds a wrong element.
    auto end = walk_spine(value, [&](Pair const& pair) {
        if (text_so_far) {
            if (pair.car().is_character())
                support::utf8::append(text, pair.car().as_character());
            else
                text_so_far = false; // reported only once the list proves proper
        }
        return true;
    });
    if (end != SpineEnd::Nil)
        return Error(msg::expected_proper_list);
    if (!text_so_far)
        return Error(msg::expected_repl_text);
    return text;
}

Value read_symbol(std::string_view text)
{
    // A symbol named nil has a different tag from nil, so identical would not match the two.
    if (text == "nil")
        return Value();
    return symbol(text);
}

} // namespace vorl::value
