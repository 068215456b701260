// Attaching the compiled library to an evaluator, and restoring the library
// image with it attached.
#pragma once

#include "compiled/forward.h"
#include "evaluator/evaluator.h"
#include "os/source.h"
#include "support/result.h"

#include <cstdint>
#include <memory>
#include <span>

namespace vorl::compiled {

// Attaches the compiled library (with the REPL rows when asked) and records
// the outcome in the evaluator's compiler state. [prepared]: the attach data
// of the image the evaluator was decoded from just now (compiled::attach).
void activate_bundled_compiler(Evaluator& evaluator, bool include_repl, evaluator::PreparedAttach* prepared = nullptr);

// After an activation that left the compiled library inactive, and while
// nothing has changed since: flags the library data as attaching would and,
// when that succeeds, marks the compiled library active without entries, so
// that guards can tell when the library changes (the benchmark runner).
void activate_protection(Evaluator& evaluator);

// Decodes [image] on [document], drops its root value and attaches the
// compiled library.
Result<std::unique_ptr<Evaluator>> restore_library(os::source::Document document, std::span<uint8_t const> image);

} // namespace vorl::compiled
