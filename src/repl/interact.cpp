/*
 * Runs the cycle between a byte source, the Bel side of the REPL and a text sink. After the first
 * draw, each decoded key goes to Bel with the current state; the state in the answer replaces the
 * old one, and the action beside it decides what is written. On this side only the text last drawn
 * and the editing text are remembered, so that the next draw can go back over the right rows. A
 * failure ends the loop, except that of saving a transcript, which is passed to Bel as data.
 */
#include "repl/interact.h"

#include "evaluator/evaluator.h"
#include "repl/repl_host.h"
#include "repl/transcript.h"
#include "support/messages.h"
#include "value/bel_data.h"

#include <vector>

namespace vorl::repl {

namespace {

class Loop {
public:
    Loop(evaluator::Evaluator& evaluator, Value state, TextSink& sink)
        : m_evaluator(evaluator)
        , m_state(std::move(state))
        , m_sink(sink)
    {
    }

    Result<void> redraw()
    {
        // The text of the last draw goes in and the text written now comes out, so m_drawn keeps
        // matching the rows on the screen. If the view fails, nothing has been written yet.
        auto shown = TRY(view(m_evaluator, m_state));
        m_drawn = TRY(draw(m_sink, shown.prompt, shown.bytes, m_drawn));
        m_editing = std::move(shown.bytes);
        return {};
    }

    // Handles one event; answers whether the loop goes on.
    Result<bool> handle(KeyEvent const& event)
    {
        auto answer = TRY(call_event(event));
        m_state = answer[0];
        // call_event has let through only a symbol or nil here. Nil matches no action below and
        // ends in the invalid-action error.
        std::string_view action = answer[1].is_nil() ? "nil" : answer[1].symbol_text();
        Value const& payload = answer[2];
        if (action == "exit" || action == "quit") {
            TRY(m_sink.write("\n"));
            TRY(m_sink.flush());
            return false;
        }
        // The new state is already stored; only the redraw is skipped.
        if (action == "ignore")
            return true;
        if (action == "draw") {
            TRY(print_items(payload));
        } else if (action == "clear") {
            TRY(m_sink.write("\x1b[2J\x1b[H"));
            // The cursor is now at the top left of an empty screen, so the next draw must not move
            // up over rows that are gone.
            m_drawn.clear();
            TRY(print_items(payload));
        } else if (action == "newline") {
            // m_editing still holds the text from before this event, because redraw has not run
            // since. A fourth element other than nil has it rewritten without the prompt, and that
            // is how it stays above the new line.
            if (!answer[3].is_nil())
                m_drawn = TRY(draw(m_sink, "", m_editing, m_drawn));
            TRY(m_sink.write("\n"));
            // The cursor stands on a row of its own. With the old text kept here, the next draw
            // would move up and erase what was just left behind.
            m_drawn.clear();
            TRY(print_items(payload));
        } else if (action == "write") {
            TRY(m_sink.write("\n"));
            m_drawn.clear();
            TRY(write_transcript(payload));
        } else {
            return Error(msg::invalid_repl_terminal_action);
        }
        TRY(redraw());
        return true;
    }

private:
    Result<std::vector<Value>> call_event(KeyEvent const& event)
    {
        // Only text and paste events carry data. The cast to uint8_t keeps bytes from 0x80 up
        // positive where char is signed: 0xC3 becomes 195. A character of several UTF-8 bytes
        // arrives as that many text events.
        Value data;
        if (event.kind == KeyEvent::Kind::Text)
            data = Value::character(static_cast<uint8_t>(event.bytes[0]));
        else if (event.kind == KeyEvent::Kind::Paste)
            data = byte_list(event.bytes);
        auto answer = TRY(m_evaluator.runtime_call("vorl/repl-event",
            { m_state, value::symbol(kind_name(event.kind)), std::move(data) }));
        auto elements = TRY(value::proper_list(answer));
        // The four elements are the next state, the action, its payload and the flag of the
        // newline action. handle indexes them without a further check.
        if (elements.size() != 4 || !(elements[1].is_symbol() || elements[1].is_nil()))
            return Error(msg::invalid_repl_event_result);
        return elements;
    }

    // One character for each byte, in reading order, unlike the newest-first list that
    // editing_bytes takes.
    static Value byte_list(std::string_view bytes)
    {
        std::vector<Value> characters;
        characters.reserve(bytes.size());
        for (char byte : bytes)
            characters.push_back(Value::character(static_cast<uint8_t>(byte)));
        return Value::list(std::move(characters));
    }

    Result<void> print_item(Value const& item)
    {
        std::string text;
        for (auto const& part : TRY(value::proper_list(item)))
            text += TRY(value::bel_text(part));
        // Control characters in the joined parts are replaced first, so that printed text cannot
        // send escape sequences to the terminal. The ending line feed is added afterwards.
        TRY(m_sink.write(visible(text) + "\n"));
        return {};
    }

    Result<void> print_items(Value const& payload)
    {
        for (auto const& item : TRY(value::proper_list(payload)))
            TRY(print_item(item));
        return {};
    }

    Result<void> write_transcript(Value const& payload)
    {
        auto request = TRY(value::proper_list(payload));
        if (request.size() != 4)
            return Error(msg::invalid_repl_write_request);
        auto path = TRY(value::bel_text(request[0]));
        // The result is kept instead of passed to TRY: a file that cannot be written becomes an
        // error status with its message for Bel, and the REPL goes on.
        auto saved = save(path, !request[1].is_nil(), request[2], request[3]);
        auto status = value::symbol(saved.ok() ? "ok" : "error");
        auto message = saved.ok() ? msg::wrote(path) : saved.error().message;
        auto answer = TRY(runtime(m_evaluator, { m_state, request[0], status, value::text_value(message) }));
        if (answer.size() != 2)
            return Error(msg::invalid_repl_write_result);
        // This state replaces the one handle stored from the event's answer, so the redraw that
        // follows shows the outcome of the write.
        m_state = answer[0];
        return print_item(answer[1]);
    }

    evaluator::Evaluator& m_evaluator;
    Value m_state;
    TextSink& m_sink;
    // What the last draw wrote from the start of the prompt's row.
    std::string m_drawn;
    std::string m_editing;
};

} // namespace

Result<View> view(evaluator::Evaluator& evaluator, Value const& state)
{
    auto answer = TRY(evaluator.runtime_call("vorl/repl-view", { state }));
    auto elements = TRY(value::proper_list(answer));
    if (elements.size() != 2)
        return Error(msg::invalid_repl_view);
    auto prompt = TRY(value::bel_text(elements[0]));
    auto bytes = TRY(editing_bytes(elements[1]));
    return View { std::move(prompt), std::move(bytes) };
}

Result<void> interact(evaluator::Evaluator& evaluator, Value state, ByteSource& source, TextSink& sink)
{
    Loop loop(evaluator, std::move(state), sink);
    TRY(loop.redraw());
    // One decoder serves the whole loop, since it may hold a byte that belongs to the next key.
    KeyDecoder keys(source);
    for (;;) {
        auto event = TRY(keys.next());
        // A time-out or a dropped sequence gives no event, and the loop simply reads again.
        if (event && !TRY(loop.handle(*event)))
            return {};
    }
}

} // namespace vorl::repl
