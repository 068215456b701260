/*
 * Prepares an evaluator with a first REPL state and runs the event loop on the real terminal. The
 * start document takes both from a stored image; another document has the REPL loaded and its
 * state made by Bel. The terminal is touched only once that has succeeded, and its settings are
 * saved before they are changed, so that the Terminal object can put them back however run
 * returns.
 */
#include "repl/repl.h"

#include "compiled/activation.h"
#include "document/loading.h"
#include "evaluator/evaluator.h"
#include "evaluator/images.h"
#include "os/output.h"
#include "os/source.h"
#include "repl/interact.h"
#include "repl/terminal.h"
#include "support/embedded.h"
#include "value/bel_data.h"

#include <unistd.h>

namespace vorl::repl {

namespace {

constexpr std::string_view START_DOCUMENT = "repl-start.vorl.md";
// Bracketed paste and the reporting of modified keys, which KeyDecoder depends on. MODES_OFF in
// terminal.cpp turns both off again.
constexpr std::string_view MODES_ON = "\x1b[?2004h\x1b[>4;2m";

class TerminalOutput final : public TextSink {
public:
    Result<void> write(std::string_view bytes) override { return os::output::write(os::output::Target::StandardOutput, bytes); }
    Result<void> flush() override { return os::output::flush(); }
    std::optional<size_t> columns() override
    {
        // Standard input is asked when standard output has no width to give.
        if (auto width = repl::columns(STDOUT_FILENO))
            return width;
        return repl::columns(STDIN_FILENO);
    }
};

} // namespace

Result<Prepared> prepare(std::string_view name)
{
    auto source = TRY(os::source::Source::bundled(name));
    auto text = TRY(source->read());
    std::string document_text(text.view());
    auto document = TRY(os::source::Document::stdin_document());
    if (name == START_DOCUMENT) {
        auto startup = TRY(evaluator::Evaluator::decode_startup(std::move(document), TRY(evaluator::built_in_image(support::embedded::REPL_IMAGE))));
        // Works on the evaluator through startup, so it has to come before the move in the return.
        compiled::activate_bundled_compiler(*startup.evaluator, true, startup.prepared ? &*startup.prepared : nullptr);
        return Prepared { std::move(startup.evaluator), std::move(startup.root), std::move(document_text) };
    }
    auto evaluator = TRY(compiled::restore_library(std::move(document), TRY(evaluator::built_in_image(support::embedded::LIBRARY_IMAGE))));
    TRY(document::load_repl(*evaluator));
    auto state = TRY(evaluator->in_document(source, [&](evaluator::Evaluator& evaluator) {
        return evaluator.runtime_call("vorl/repl-init", { value::text_value(document_text) });
    }));
    return Prepared { std::move(evaluator), std::move(state), std::move(document_text) };
}

Result<void> run(std::string_view name)
{
    auto prepared = TRY(prepare(name));
    // Declared after prepared and therefore destroyed before it: the terminal is restored before
    // the evaluator goes.
    auto terminal = TRY(Terminal::save());
    TRY(terminal.enter_raw_mode());
    TRY(os::output::write(os::output::Target::StandardOutput, MODES_ON));
    TRY(os::output::write(os::output::Target::StandardOutput, prepared.text));
    TerminalInput input(STDIN_FILENO);
    TerminalOutput screen;
    return interact(*prepared.evaluator, std::move(prepared.state), input, screen);
}

} // namespace vorl::repl
