// Helpers that build and take apart Bel data: symbols, strings (proper lists
// of characters), proper lists and association lists, and Bel's identity and
// structural equality. None of them evaluates anything; walks over lists and
// trees use loops and explicit stacks, never recursion on the data.
#pragma once

#include "support/messages.h"
#include "value/pair.h"
#include "value/value.h"
#include "support/ref_counted.h"
#include "support/result.h"
#include "os/source.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::value {

// The proper list of [values].
Value list(std::vector<Value> values);

// A symbol named [text], always with new name storage (the text "nil" gives a
// symbol named nil, not nil).
Value symbol(std::string_view text);

// The Bel string of [text]: one character per Unicode scalar value; "" gives
// nil. No pair carries a site.
Value text_value(std::string_view text);

// The Bel string of the bytes [bytes], each ill-formed UTF-8 sequence read
// as U+FFFD.
Value lossy_text(std::string_view bytes);

// The Bel string of [text] whose pairs carry the site of their own line,
// counting from [first_line]; a line feed belongs to the line it ends and all
// characters of a line share one site. Without a source, text_value.
Value source_text(std::string_view text, RefPtr<os::source::Source> source, uint64_t first_line);

// The text of the characters of the Bel string [value]. Fails with "expected
// a proper list" when [value] is not a proper list, then with "expected REPL
// text" at the first element that is not a character.
Result<std::string> bel_text(Value const& value);

// Nil for the text "nil", else a symbol with new name storage: how a reader
// turns a finished symbol token into a value.
Value read_symbol(std::string_view text);

// The words of [text], split at Unicode white space, each as a Bel string.
std::vector<Value> text_words(std::string_view text);

// How a walk along the cdrs of a list ended: at nil, at another atom, on
// coming back to a pair already walked, or because the visitor stopped it.
enum class SpineEnd : uint8_t {
    Nil,
    Atom,
    Cycle,
    Stopped,
};

// Walks the cdr chain of [list], calling [visit] with each pair in order
// (its car is the element) until it answers false. A cyclic chain is caught
// with Brent's method, a marker moved to the walk's position at every power
// of two steps, so every walk ends; pairs of the cycle may be visited more
// than once before it is caught.
template<typename Visit>
SpineEnd walk_spine(Value const& list, Visit&& visit)
{
    Pair const* marker = nullptr;
    size_t steps = 0;
    size_t limit = 1;
    Value const* cursor = &list;
    while (cursor->is_pair()) {
        Pair& pair = cursor->as_pair();
        if (&pair == marker)
            return SpineEnd::Cycle;
        if (++steps == limit) {
            marker = &pair;
            limit *= 2;
            steps = 0;
        }
        if (!visit(pair))
            return SpineEnd::Stopped;
        cursor = &pair.cdr();
    }
    return cursor->is_nil() ? SpineEnd::Nil : SpineEnd::Atom;
}

// Appends the elements of the proper list [list] to [out]; fails with
// "expected a proper list" on a dotted or cyclic list (elements already
// appended stay).
[[nodiscard]] Result<void> read_list_into(Value const& list, std::vector<Value>& out);

// The elements of the proper list [list]; "expected a proper list" otherwise.
Result<std::vector<Value>> proper_list(Value const& list);

// The cdr of the first element of [list] that is a pair whose car is
// identical to [key]; elements that are not pairs are skipped.
std::optional<Value> value_for(Value const& key, Value const& list);

// The car ([car] true) or cdr of [value] for native code: nil gives nil, any
// other non-pair fails with "expected a pair".
inline Result<Value> pair_field(Value const& value, bool car)
{
    if (value.is_pair())
        return car ? value.car() : value.cdr();
    if (value.is_nil())
        return Value();
    return Error(msg::expected_pair);
}


// The list of the elements of [items] in reverse order, ending in [tail]:
// Bel's reverse onto a tail. Fails with "expected a pair" where [items] is
// not a list.
Result<Value> reverse_onto(Value items, Value tail);

// Whether the type primitive answers pair for [value]: pairs, and host
// closures and primitives, whose car and cdr fail.
inline bool has_pair_type(Value const& value) { return value.is_pair() || value.is_closure() || value.is_primitive(); }

// Bel id: the same atom (symbols by text; characters, streams and primitives
// by kind and number) or the very same closure or pair.
bool identical(Value const& a, Value const& b);

} // namespace vorl::value
