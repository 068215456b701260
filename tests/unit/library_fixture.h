// A library evaluator shared by the tests of one binary: the command-line
// evaluator image restored on the working directory, as `vorl --eval` makes it.
#pragma once

#include "library_boot.h"

#include "common/embedded.h"
#include "document/document.h"
#include "eval/evaluator.h"
#include "eval/images.h"
#include "host/source.h"

#include <memory>

namespace vorl::testing_support {

inline eval::Evaluator& library()
{
    static std::unique_ptr<eval::Evaluator> evaluator = MUST(eval::Evaluator::restore_library(
        MUST(source::Document::stdin_document()), MUST(eval::built_in_image(embedded::CLI_IMAGE))));
    return *evaluator;
}

} // namespace vorl::testing_support
