// A library evaluator shared by the tests of one binary: the command-line
// evaluator image restored on the working directory, as `vorl --eval` makes it.
#pragma once

#include "library_boot.h"
#include "compiled/activation.h"

#include "support/embedded.h"
#include "document/document.h"
#include "evaluator/evaluator.h"
#include "evaluator/images.h"
#include "os/source.h"

#include <memory>

namespace vorl::testing_support {

inline evaluator::Evaluator& library()
{
    static std::unique_ptr<evaluator::Evaluator> evaluator = MUST(compiled::restore_library(
        MUST(os::source::Document::stdin_document()), MUST(evaluator::built_in_image(support::embedded::CLI_IMAGE))));
    return *evaluator;
}

} // namespace vorl::testing_support
