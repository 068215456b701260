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
#include "document/document.h"
#include "eval/base/aot/attach.h"
#include "eval/bel_data.h"
#include "eval/evaluator.h"
#include "eval/startup_image.h"

#include <utility>

namespace vorl::eval {

namespace {

constexpr std::string_view CORE_DOCUMENT = "vorl.vorl.md";
constexpr std::string_view REFERENCE_DOCUMENT = "bel.vorl.md";
constexpr std::string_view STANDARD_DOCUMENT = "stdlib.vorl.md";

// Whether [source] reads as an unchanged copy of the built-in [name].
bool is_unchanged_copy(source::Source const& source, std::string_view name)
{
    auto text = source.read();
    return text.ok() && source.matches_bundle(name, text.value());
}

// A copy of bel.vorl.md loaded while an unchanged vorl.vorl.md is the
// current source: the library images hold its definitions already.
bool is_reference_inside_core(Evaluator const& evaluator, source::Source const& source, std::string_view text)
{
    if (!source.matches_bundle(REFERENCE_DOCUMENT, text) || !evaluator.current_source)
        return false;
    auto const& current = *evaluator.current_source;
    return current.last_component() == CORE_DOCUMENT && is_unchanged_copy(current, CORE_DOCUMENT);
}

// Whether the load of [source] may re-attach the compiled library
// afterwards: an unchanged core document, with unchanged reference and
// standard documents beside it, loaded while the compiler is current.
bool may_reactivate(Evaluator const& evaluator, source::Source const& source, std::string_view text)
{
    if (!source.matches_bundle(CORE_DOCUMENT, text) || !evaluator.compiler_current() || !evaluator.document)
        return false;
    for (auto name : { REFERENCE_DOCUMENT, STANDARD_DOCUMENT }) {
        auto beside = evaluator.document->resolve(name, &source);
        if (beside.is_error() || !is_unchanged_copy(*beside.value(), name))
            return false;
    }
    return true;
}

Result<void> ignore_value(Evaluator&, Value)
{
    return {};
}

} // namespace

bool Evaluator::compiler_current() const
{
    if (auto const* inactive = std::get_if<CompilerInactive>(&compiler))
        return inactive->attempt_generation == generation;
    if (auto const* active = std::get_if<CompilerActive>(&compiler)) {
        return active->attempt_generation == generation
            || (active->library_mutations == library_mutations && active->bindings == globals.generation());
    }
    return false;
}

void Evaluator::activate_bundled_compiler(bool include_repl)
{
    uint64_t attempt = generation;
    compiler = CompilerInactive { attempt };
    if (!base::aot::attach(*this, include_repl))
        return;
    library = library::Library::prepare(globals);
    compiler = CompilerActive { library_mutations, globals.generation(), attempt };
}

Result<std::unique_ptr<Evaluator>> Evaluator::restore_library(source::Document document, std::span<uint8_t const> image)
{
    auto startup = TRY(decode_startup(std::move(document), image));
    startup.root = Value();
    startup.evaluator->activate_bundled_compiler(false);
    return std::move(startup.evaluator);
}

Result<std::optional<Value>> Evaluator::evaluate_source(Ref<source::Source> source)
{
    // 1.-3. The reference document is never evaluated by a load.
    if (source->is_bundled() && source->text() == REFERENCE_DOCUMENT)
        return std::optional<Value> {};
    auto text = TRY(source->read());
    if (is_reference_inside_core(*this, *source, text))
        return std::optional<Value> {};

    // 4. Decided before anything runs.
    uint64_t mutations_before = library_mutations;
    bool reactivate = may_reactivate(*this, *source, text);

    // 5.-8. Run with the source pushed and current; both restored after.
    std::vector<Value> collection;
    if (document)
        document->push(source);
    auto previous = std::exchange(current_source, RefPtr<source::Source>(source));
    auto run = [&]() -> Result<std::optional<Value>> {
        std::string const& name = source->text();
        if (!block_kind)
            return document::run_source(*this, name, text, ignore_value);
        auto run_examples = TRY(runtime_call("vorl/run-example-p", { symbol(*block_kind) }));
        if (run_examples.is_nil())
            return document::run_source(*this, name, text, ignore_value);
        return document::load_example_document(*this, name, text, [&collection](Evaluator&, Value value) -> Result<void> {
            collection.push_back(std::move(value));
            return {};
        });
    }();
    current_source = std::move(previous);
    if (document)
        document->pop();

    // 9.-11.
    for (auto& value : collection)
        loaded_outputs.push_back(std::move(value));
    if (run.ok() && reactivate && library_mutations == mutations_before)
        activate_bundled_compiler(false);
    return run;
}

Result<void> Evaluator::load_repl()
{
    bool was_current = compiler_current();
    TRY(evaluate_source(TRY(source::Source::bundled("repl.vorl.md"))));
    if (was_current)
        activate_bundled_compiler(true);
    return {};
}

} // namespace vorl::eval
