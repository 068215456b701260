// A library evaluator booted in process, shared by the tests of one binary:
// the kernel, the dialect's reader and the core document's hooks (without its
// loads of the rest of the library), as the image builder would make it.
#pragma once

#include "library_boot.h"

#include "document/document.h"
#include "eval/evaluator.h"
#include "host/source.h"

#include <memory>
#include <string>

namespace vorl::testing_support {

inline eval::Evaluator& library()
{
    static std::unique_ptr<eval::Evaluator> evaluator = [] {
        auto evaluator = eval::Evaluator::create_empty();
        library_boot::seed(*evaluator);
        MUST(library_boot::boot_kernel(*evaluator, VORL_LIBRARY_DIR "/boot"));
        MUST(library_boot::run_bundled(*evaluator, "repl-reader.vorl.md"));
        std::string core(MUST(MUST(source::Source::bundled("vorl.vorl.md"))->read()).view());
        for (std::string_view load : { "(load \"bel.vorl.md\")", "(load \"stdlib.vorl.md\")" })
            core.erase(core.find(load), load.size());
        MUST(document::run_source(*evaluator, "vorl.vorl.md", core, [](eval::Evaluator&, Value) -> Result<void> { return {}; }));
        return evaluator;
    }();
    return *evaluator;
}

} // namespace vorl::testing_support
