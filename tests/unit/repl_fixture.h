// A REPL evaluator as `vorl` at a terminal makes it (the REPL image and its
// first state), a scripted byte source and a recording text sink, so that
// the REPL's event loop runs without a terminal.
#pragma once

#include "evaluator/evaluator.h"
#include "bootstrap_reader/reader.h"
#include "repl/interact.h"
#include "repl/repl.h"
#include "value/bel_data.h"

#include <deque>
#include <stdlib.h>
#include <optional>
#include <string>
#include <string_view>

namespace vorl::testing_support {

// Bytes handed out one by one, with time-outs where the script has them; a
// read past the end fails, so a script that forgets to leave ends the loop.
class Script final : public repl::ByteSource {
public:
    Script& bytes(std::string_view text)
    {
        for (char byte : text)
            m_items.push_back(static_cast<uint8_t>(byte));
        return *this;
    }

    Script& timeout()
    {
        m_items.push_back(std::nullopt);
        return *this;
    }

    Result<std::optional<uint8_t>> read() override
    {
        if (m_items.empty())
            return Error("the script ended");
        auto item = m_items.front();
        m_items.pop_front();
        return item;
    }

private:
    std::deque<std::optional<uint8_t>> m_items;
};

// Everything written, and the flushes as "|" when asked for.
class Sink final : public repl::TextSink {
public:
    explicit Sink(std::optional<size_t> columns = std::nullopt)
        : m_columns(columns)
    {
    }

    Result<void> write(std::string_view bytes) override
    {
        text += bytes;
        return {};
    }

    Result<void> flush() override { return {}; }
    std::optional<size_t> columns() override { return m_columns; }
    void resize(std::optional<size_t> columns) { m_columns = columns; }

    std::string text;

private:
    std::optional<size_t> m_columns;
};

inline repl::Prepared repl_start()
{
    return MUST(repl::prepare("repl-start.vorl.md"));
}

// The REPL as made with VORL_AOT_DISABLE set: every definition interpreted.
inline repl::Prepared interpreted_repl_start()
{
    setenv("VORL_AOT_DISABLE", "1", 1);
    auto prepared = repl_start();
    unsetenv("VORL_AOT_DISABLE");
    return prepared;
}

// The printed answer of vorl/repl-submit on [text], or its error; [fence]
// becomes the fence the answer leaves open, for the next submission.
inline std::string submit_text(evaluator::Evaluator& evaluator, Value& fence, std::string const& text)
{
    auto answer = evaluator.runtime_call("vorl/repl-submit", { fence, Value(), value::text_value(text) });
    if (answer.is_error())
        return "error: " + answer.error().message;
    if (answer.value().is_pair() && answer.value().cdr().is_pair())
        fence = answer.value().cdr().car();
    return MUST(evaluator.format_value(answer.value()));
}

// Defines host globals from [text], as a runtime block would.
inline void define(evaluator::Evaluator& evaluator, std::string_view text)
{
    bootstrap_reader::Reader reader(text);
    for (reader.skip_trivia(); !reader.at_end(); reader.skip_trivia())
        MUST(evaluator.runtime_form(MUST(reader.read_form())));
}

} // namespace vorl::testing_support
