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
#include "support/format.h"
#include "value/bel_data.h"

#include <cerrno>
#include <unistd.h>

namespace vorl::repl {

namespace {

constexpr std::string_view START_DOCUMENT = "repl-start.vorl.md";
constexpr std::string_view MODES_ON = "\x1b[?2004h\x1b[>4;2m";

// Standard input in raw mode, read in blocks and handed out byte by byte.
class TerminalInput final : public ByteSource {
public:
    Result<std::optional<uint8_t>> read() override
    {
        if (m_next == m_end) {
            ssize_t count;
            do
                count = ::read(STDIN_FILENO, m_buffer, sizeof m_buffer);
            while (count < 0 && errno == EINTR);
            if (count < 0)
                return Error(support::format::os_error(errno));
            if (count == 0)
                return std::optional<uint8_t> {};
            m_next = 0;
            m_end = static_cast<size_t>(count);
        }
        return std::optional { static_cast<uint8_t>(m_buffer[m_next++]) };
    }

private:
    char m_buffer[4096];
    size_t m_next { 0 };
    size_t m_end { 0 };
};

class TerminalOutput final : public TextSink {
public:
    Result<void> write(std::string_view bytes) override { return os::output::write(os::output::Target::StandardOutput, bytes); }
    Result<void> flush() override { return os::output::flush(); }
    std::optional<size_t> columns() override { return repl::columns(STDOUT_FILENO); }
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
        compiled::activate_bundled_compiler(*startup.evaluator, true);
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
    auto terminal = TRY(Terminal::save());
    TRY(terminal.enter_raw_mode());
    TRY(os::output::write(os::output::Target::StandardOutput, MODES_ON));
    TRY(os::output::write(os::output::Target::StandardOutput, prepared.text));
    TerminalInput input;
    TerminalOutput screen;
    return interact(*prepared.evaluator, std::move(prepared.state), input, screen);
}

} // namespace vorl::repl
