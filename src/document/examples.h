// Splitting the body of an example block into its examples with the
// bootstrap reader: each form, optionally followed by the marker => (expect
// equal) or ~=> (expect different) and an expected form.
#pragma once

#include "value/value.h"
#include "support/result.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vorl::document {

struct Example {
    enum Arrow : uint8_t {
        Different = 0,
        Equal = 1,
        None = 2,
    };
    // From the end of the previous example to the end of this form: leading
    // trivia belongs to it, the marker and the expected form never do.
    std::string_view source;
    Value form;
    std::optional<Value> expected;
    Arrow arrow { None };
};

struct Examples {
    std::vector<Example> examples;
    // Whatever follows the last example.
    std::string_view tail;
};

// The examples of [text] in order; the bootstrap reader's message on a read
// error. A marker counts only when it reads as a symbol of its own.
Result<Examples> examples(std::string_view text);

} // namespace vorl::document
