// A library evaluator shared by the tests of one binary: the command-line
// evaluator image restored on the working directory, as `vorl --eval` makes it.
#pragma once

#include "library_boot.h"
#include "compiled/activation.h"

#include "support/embedded.h"
#include "document/document.h"
#include "document/reading.h"
#include "evaluator/evaluator.h"
#include "evaluator/images.h"
#include "os/source.h"

#include <memory>
#include <string>

namespace vorl::testing_support {

inline evaluator::Evaluator& library()
{
    static std::unique_ptr<evaluator::Evaluator> evaluator = MUST(compiled::restore_library(
        MUST(os::source::Document::stdin_document()), MUST(evaluator::built_in_image(support::embedded::CLI_IMAGE))));
    return *evaluator;
}

// What the shared library evaluator prints for the one form in [text]; a
// failure reads "read error: ", "error: " or "print error: " and its message.
inline std::string evaluate_printed(std::string const& text)
{
    auto& evaluator = library();
    auto form = document::read_one(evaluator, text);
    if (form.is_error())
        return "read error: " + form.error().message;
    auto value = evaluator.evaluate_bel(form.release_value());
    if (value.is_error())
        return "error: " + value.error().message;
    auto printed = evaluator.format_value(value.release_value());
    return printed.is_error() ? "print error: " + printed.error().message : printed.value();
}

// What [evaluator] prints for [value]; a failure reads "error: " or
// "print error: " and its message.
inline std::string printed(Result<Value> value, evaluator::Evaluator& evaluator)
{
    if (value.is_error())
        return "error: " + value.error().message;
    auto text = evaluator.format_value(value.release_value());
    return text.is_error() ? "print error: " + text.error().message : text.value();
}

// The one form in [text] read and evaluated by [evaluator].
inline Result<Value> evaluate(std::string const& text, evaluator::Evaluator& evaluator)
{
    Value form = TRY(document::read_one(evaluator, text));
    return evaluator.evaluate_bel(std::move(form));
}

// True when the shared library evaluator records the library's [name] as
// served by the host closure bound to [host].
inline bool served_by(std::string const& name, std::string const& host)
{
    auto& evaluator = library();
    auto const* recorded = evaluator.library().find(MUST(evaluate(name, evaluator)));
    Value const* bound = evaluator.globals().find(host);
    return recorded && bound && recorded->host.object() == bound->object();
}

// What [evaluator] prints for the one form in [text].
inline std::string evaluated(std::string const& text, evaluator::Evaluator& evaluator)
{
    return printed(evaluate(text, evaluator), evaluator);
}

} // namespace vorl::testing_support
