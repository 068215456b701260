// Attaching the compiled library to an evaluator, and restoring the library
// image with it attached.
#include "compiled/activation.h"

#include "compiled/attach.h"
#include "compiled/plan/planner.h"
#include "evaluator/startup_image.h"

namespace vorl::compiled {

void activate_bundled_compiler(Evaluator& evaluator, bool include_repl, evaluator::PreparedAttach* prepared)
{
    // The inactive state goes in first, with the generation of this attempt. If attach fails, the
    // early return leaves it there, and activate_protection later compares that generation with
    // the current one.
    uint64_t attempt = evaluator.generation();
    evaluator.set_compiler(evaluator::CompilerInactive { attempt });
    evaluator.plan_state().reset();
    evaluator::library::Library snapshot;
    if (!attach(evaluator, include_repl, &snapshot, prepared))
        return;
    // Reached only when attach succeeded, so a failed attempt never stores the empty local
    // snapshot.
    evaluator.set_library(std::move(snapshot));
    plan::read_expansion_names(evaluator);
    evaluator.set_compiler(evaluator::CompilerActive { evaluator.native_stamp(), attempt });
}

void activate_protection(Evaluator& evaluator)
{
    auto const* inactive = std::get_if<evaluator::CompilerInactive>(&evaluator.compiler());
    if (!inactive || inactive->attempt_generation != evaluator.generation())
        return;
    // The pointer leads into the compiler state that set_compiler replaces below, so the number is
    // copied out first.
    uint64_t attempt = inactive->attempt_generation;
    if (!protect_dependencies(evaluator))
        return;
    plan::read_expansion_names(evaluator);
    evaluator.set_compiler(evaluator::CompilerActive { evaluator.native_stamp(), attempt });
}

Result<std::unique_ptr<Evaluator>> restore_library(os::source::Document document, std::span<uint8_t const> image)
{
    auto startup = TRY(Evaluator::decode_startup(std::move(document), image));
    startup.root = Value();
    // An image without attach data passes null, and attach then checks the rows in full against
    // their texts.
    activate_bundled_compiler(*startup.evaluator, false, startup.prepared ? &*startup.prepared : nullptr);
    return std::move(startup.evaluator);
}

} // namespace vorl::compiled
