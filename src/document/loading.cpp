// Loading sources, and when the compiled library is (re)attached.
//
// A load pushes its source, makes it current, runs the document (with its
// examples when the load happens inside an example) and restores both
// whatever happened. Loads of the built-in library documents are recognised
// so that their work is not done twice: the reference document bel.vorl.md is
// already part of every library image, and a load of an unchanged core
// document re-attaches the compiled library that its fresh definitions made
// stale. The re-activation test is taken before anything runs, since running
// the document is what makes the compiler stale.
#include "document/loading.h"

#include "document/document.h"
#include "compiled/activation.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"

#include <utility>

namespace vorl::document {

namespace {

constexpr std::string_view CORE_DOCUMENT = "vorl.vorl.md";
constexpr std::string_view REFERENCE_DOCUMENT = "bel.vorl.md";
constexpr std::string_view STANDARD_DOCUMENT = "stdlib.vorl.md";

// Whether [source] reads as an unchanged copy of the built-in [name].
bool is_unchanged_copy(os::source::Source const& source, std::string_view name)
{
    auto text = source.read();
    return text.ok() && source.matches_bundle(name, text.value());
}

// A copy of bel.vorl.md loaded while an unchanged vorl.vorl.md is the
// current source: the library images hold its definitions already.
bool is_reference_inside_core(evaluator::Evaluator const& evaluator, os::source::Source const& source, std::string_view text)
{
    if (!source.matches_bundle(REFERENCE_DOCUMENT, text) || !evaluator.context().current_source)
        return false;
    auto const& current = *evaluator.context().current_source;
    return current.last_component() == CORE_DOCUMENT && is_unchanged_copy(current, CORE_DOCUMENT);
}

// Whether the load of [source] may re-attach the compiled library
// afterwards: an unchanged core document, with unchanged reference and
// standard documents beside it, loaded while the compiler is current.
bool may_reactivate(evaluator::Evaluator const& evaluator, os::source::Source const& source, std::string_view text)
{
    if (!source.matches_bundle(CORE_DOCUMENT, text) || !evaluator.compiler_current() || !evaluator.context().document)
        return false;
    for (auto name : { REFERENCE_DOCUMENT, STANDARD_DOCUMENT }) {
        auto beside = evaluator.context().document->resolve(name, &source);
        if (beside.is_error() || !is_unchanged_copy(*beside.value(), name))
            return false;
    }
    return true;
}

Result<void> ignore_value(evaluator::Evaluator&, Value)
{
    return {};
}

} // namespace

Result<std::optional<Value>> evaluate_source(evaluator::Evaluator& evaluator, Ref<os::source::Source> source)
{
    // The reference document is never evaluated by a load.
    if (source->is_bundled() && source->text() == REFERENCE_DOCUMENT)
        return std::optional<Value> {};
    auto text = TRY(source->read());
    if (is_reference_inside_core(evaluator, *source, text))
        return std::optional<Value> {};

    // Decided before anything runs.
    uint64_t mutations_before = evaluator.library_mutations();
    bool reactivate = may_reactivate(evaluator, *source, text);

    // Run with the source pushed and current; both restored after.
    std::vector<Value> collection;
    auto& context = evaluator.context();
    if (context.document)
        context.document->push(source);
    auto previous = std::exchange(context.current_source, RefPtr<os::source::Source>(source));
    auto run = [&]() -> Result<std::optional<Value>> {
        std::string const& name = source->text();
        if (!context.block_kind)
            return run_source(evaluator, name, text, ignore_value);
        auto run_examples = TRY(evaluator.runtime_call("vorl/run-example-p", { value::symbol(*context.block_kind) }));
        if (run_examples.is_nil())
            return run_source(evaluator, name, text, ignore_value);
        return load_example_document(evaluator, name, text, [&collection](evaluator::Evaluator&, Value value) -> Result<void> {
            collection.push_back(std::move(value));
            return {};
        });
    }();
    context.current_source = std::move(previous);
    if (context.document)
        context.document->pop();

    // 9.-11.
    for (auto& value : collection)
        context.loaded_outputs.push_back(std::move(value));
    if (run.ok() && reactivate && evaluator.library_mutations() == mutations_before)
        compiled::activate_bundled_compiler(evaluator, false);
    return run;
}

Result<void> load_repl(evaluator::Evaluator& evaluator)
{
    bool was_current = evaluator.compiler_current();
    TRY(evaluate_source(evaluator, TRY(os::source::Source::bundled("repl.vorl.md"))));
    if (was_current)
        compiled::activate_bundled_compiler(evaluator, true);
    return {};
}

} // namespace vorl::document
