// Scanning documents and running their blocks.
//
// A block runs as soon as the scanner reports it closed, before the next line
// is scanned, so a document is never held as a list of blocks and a block that
// rebinds the scanner changes how the following lines are scanned. Errors get
// their context in two layers: the block ("N [#NAME]: " or "N: ", N being the
// line of the opening fence) and then the path ("PATH:" for Markdown,
// "PATH: " for a Bel file).
#include "document/document.h"

#include "bootstrap_reader/reader.h"
#include "support/messages.h"
#include "support/utf8.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"
#include "document/reading.h"

#include <charconv>
#include <vector>

namespace vorl::document {

namespace {

// Looks only at what follows the last slash, so "lib/core.bel" is a Bel path while
// "core.bel/notes" is not. The comparison is exact, so "core.BEL" is run as Markdown.
bool is_bel_path(std::string_view path)
{
    auto slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = last.rfind('.');
    // A dot in front is part of the name and starts no extension: ".bel" is not a Bel path.
    if (dot == std::string_view::npos || dot == 0)
        return false;
    return last.substr(dot + 1) == "bel";
}


// The white-space-separated words of a line that begins, after white space,
// with a backtick, as Bel strings; nil for any other line.
Value fence_words(std::string_view line)
{
    std::vector<Value> words;
    std::string word;
    bool first = true;
    size_t position = 0;
    while (position < line.size()) {
        // Decoding moves position past the character it reads, and that is the only step this loop
        // takes.
        char32_t c = support::utf8::decode_lossy(line, position);
        if (support::utf8::is_white_space(c)) {
            if (!word.empty()) {
                words.push_back(value::text_value(word));
                word.clear();
            }
            continue;
        }
        // Only the first character that is not white space is tested. "```bel #x" gives the two
        // words "```bel" and "#x", while "see `x`" stops at its "s". A blank line never gets this
        // far and ends with a list of no words.
        if (first && c != U'`')
            return Value::nil();
        first = false;
        support::utf8::append(word, c);
    }
    // The line comes without its newline, so its last word may have no white space after it to
    // close it.
    if (!word.empty())
        words.push_back(value::text_value(word));
    return value::list(std::move(words));
}

// Takes decimal digits after at most one plus sign, so "+12" gives 12, while "", "+", "++3", "-3"
// and "12a" are refused.
Result<uint64_t> parse_line_number(Value const& number)
{
    auto text = TRY(value::bel_text(number));
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    uint64_t value = 0;
    if (digits.empty())
        return Error(msg::invalid_document_line_number);
    auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The status catches text without digits and numbers too large for 64 bits; the end test
    // catches anything left over after the digits.
    if (status != std::errc() || end != digits.data() + digits.size())
        return Error(msg::invalid_document_line_number);
    return value;
}

// Puts nothing between the lines, so each has to bring its own newline, as the lines that
// scan_document passes to the scanner do.
Result<std::string> lines_text(Value const& lines)
{
    auto elements = TRY(value::proper_list(lines));
    std::string text;
    for (auto const& line : elements)
        text += TRY(value::bel_text(line));
    return text;
}

Error located_in_block(uint64_t line, BlockKind const& kind, Error error)
{
    if (kind.name)
        return Error(std::to_string(line) + " [#" + *kind.name + "]: " + error.message);
    return Error(std::to_string(line) + ": " + error.message);
}

// What one form of a block does; load_code evaluates document forms,
// execute_block runs them on the host first.
using FormStep = std::function<Result<std::optional<Value>>(evaluator::Evaluator&, Value)>;

// Reads one form, runs it, then reads the next, so the effects of earlier forms remain when a
// later one fails to read or run. The choice of reader is made once at the start: a text begun
// with the bootstrap reader is finished with it, even if one of its forms makes a Bel reader
// available.
Result<std::optional<Value>> read_forms(evaluator::Evaluator& evaluator, std::string_view text, uint64_t first_line, FormStep const& step)
{
    std::optional<Value> last;
    if (evaluator.has_bel_reader()) {
        Value budget = document::reader_budget();
        Value input = value::source_text(text, evaluator.source(), first_line);
        while (true) {
            auto answer = TRY(document::reader_result(evaluator, input, budget));
            if (answer.status == "ok") {
                // Past the form first: the text read so far is not kept
                // while the form runs.
                input = std::move(answer.rest);
                // A step without a value leaves last alone, so the result belongs to the last form
                // that gave one, and there is none if no form did.
                auto value = TRY(step(evaluator, std::move(answer.value)));
                if (value)
                    last = std::move(value);
            } else if (answer.status == "eof") {
                return last;
            } else if (answer.status == "invalid" || answer.status == "incomplete") {
                // For these two statuses the answer's value is the text of the message, not a
                // form.
                return Error(TRY(value::bel_text(answer.value)));
            } else {
                return Error(msg::invalid_bel_reader_status);
            }
        }
    }
    bootstrap_reader::Reader reader(text);
    reader.set_source(evaluator.source());
    reader.set_line(first_line);
    while (true) {
        // Trivia has to go before the end test, or trivia after the last form would lead to a read
        // with no form left.
        reader.skip_trivia();
        if (reader.at_end())
            return last;
        auto form = TRY(reader.read_form());
        auto value = TRY(step(evaluator, std::move(form)));
        if (value)
            last = std::move(value);
    }
}

// Each form goes through the host, then the hook, then, in a bootstrap block, evaluation, before
// the next form is read. The hook also runs for forms that are not evaluated, but not after a form
// the host refused.
Result<std::optional<Value>> run_host_block(evaluator::Evaluator& evaluator, BlockKind const& kind, std::string_view text, uint64_t first_line,
    ResultCallback const& callback, HostFormHook const& after_host_form)
{
    bool bootstrap = kind.type == BlockKind::Type::Code && kind.bootstrap;
    return read_forms(evaluator, text, first_line, [&](evaluator::Evaluator& evaluator, Value form) -> Result<std::optional<Value>> {
        // The form is not moved here because a bootstrap block still evaluates it below.
        TRY(evaluator.runtime_form(form));
        if (after_host_form)
            after_host_form(evaluator);
        if (!bootstrap)
            return std::optional<Value> {};
        return std::optional<Value>(TRY(evaluate_document_form(evaluator, std::move(form), callback)));
    });
}

// Stands in for the caller's callback in example mode, where code blocks run for their effects and
// their values are not reported.
Result<void> ignore_value(evaluator::Evaluator&, Value)
{
    return {};
}

// One example block of an example-mode load: read its examples with the Bel
// REPL reader, evaluate each with its expectation and collect the values.
Result<void> run_examples(evaluator::Evaluator& evaluator, std::string_view text, uint64_t first_line, ResultCallback const& callback)
{
    Value input = value::source_text(text, evaluator.source(), first_line);
    // The whole block is read before its first example is evaluated, so a reading error stops it
    // before any example has run.
    for (auto const& entry : TRY(document::read_examples(evaluator, std::move(input)))) {
        auto outcome = evaluate_form(evaluator, "example", entry.form, entry.expectation);
        // The queue is emptied before the outcome is looked at, so values queued by an example
        // that then fails still reach the callback. If the callback fails too, its error is the
        // one returned.
        auto queued = std::move(evaluator.context().loaded_outputs);
        evaluator.context().loaded_outputs.clear();
        for (auto& value : queued)
            TRY(callback(evaluator, std::move(value)));
        if (outcome.is_error())
            return outcome.release_error();
        auto& result = outcome.value();
        if (result.status == "checked")
            continue;
        if (result.status == "generated") {
            TRY(callback(evaluator, std::move(result.value)));
            continue;
        }
        // With any other status the value is the text of the message, and the remaining examples
        // are not run.
        return Error(TRY(value::bel_text(result.value)));
    }
    return {};
}

// The Markdown run shared by run_source and load_example_document.
Result<std::optional<Value>> run_markdown(evaluator::Evaluator& evaluator, std::string_view text, ResultCallback const& callback, bool examples,
    HostFormHook const& after_host_form)
{
    std::optional<Value> last;
    TRY(scan_document(evaluator, text, [&](ScannedBlock const& block) -> Result<void> {
        auto const& kind = block.kind;
        // Starts as a success without a value, which is what an example block gives, whether it
        // ran or was passed over.
        Result<std::optional<Value>> value { std::optional<Value> {} };
        if (kind.type == BlockKind::Type::Example) {
            if (examples) {
                auto run = run_examples(evaluator, block.text, block.line + 1, callback);
                if (run.is_error())
                    value = run.release_error();
            }
        } else if (kind.type == BlockKind::Type::Runtime || kind.bootstrap) {
            value = run_host_block(evaluator, kind, block.text, block.line + 1, examples ? ResultCallback(ignore_value) : callback, after_host_form);
        } else {
            value = load_code(evaluator, block.text, block.line + 1, examples ? ResultCallback(ignore_value) : callback);
        }
        if (value.is_error())
            return located_in_block(block.line, kind, value.release_error());
        if (value.value())
            last = std::move(value.value());
        return {};
    }));
    return last;
}

Result<std::optional<Value>> run_document(evaluator::Evaluator& evaluator, std::string_view path, std::string_view text, ResultCallback const& callback, bool examples,
    HostFormHook const& after_host_form)
{
    if (is_bel_path(path)) {
        auto value = load_code(evaluator, text, 1, examples ? ResultCallback(ignore_value) : callback);
        if (value.is_error())
            return Error(std::string(path) + ": " + value.error().message);
        return value;
    }
    auto value = run_markdown(evaluator, text, callback, examples, after_host_form);
    if (value.is_error())
        return Error(std::string(path) + ":" + value.error().message);
    return value;
}

} // namespace

// Drives the Bel function vorl/document-line, one call per line, handing back the state from the
// previous answer without looking into it. An answer is a list of a new state and an event. The
// event is nil, or a pair holding the fence descriptor, followed by the line number and the
// block's lines.
Result<void> scan_document(evaluator::Evaluator& evaluator, std::string_view text, BlockHandler const& handler)
{
    Value state;
    auto lines = split_lines(text);
    // Runs once more than there are lines: the extra call passes nil for line, words and number to
    // tell the scanner that the text is over. Three lines make four calls, and an empty text makes
    // one.
    for (size_t k = 0; k <= lines.size(); ++k) {
        std::vector<Value> arguments;
        arguments.push_back(std::move(state));
        if (k < lines.size()) {
            std::string line(lines[k]);
            // The newline is put back on every line, including a last line that had none, so the
            // scanner sees one form of line ending.
            line += '\n';
            arguments.push_back(value::text_value(line));
            arguments.push_back(fence_words(lines[k]));
            arguments.push_back(value::text_value(std::to_string(k + 1)));
        } else {
            arguments.insert(arguments.end(), 3, Value::nil());
        }
        // The answer itself is not kept: only parts may hold a block's lines.
        auto parts = TRY(value::proper_list(TRY(evaluator.runtime_call("vorl/document-line", std::move(arguments)))));
        if (parts.size() != 2)
            return Error(msg::invalid_document_scan_result);
        state = std::move(parts[0]);
        // This refers into parts, as does rest below, so the number, kind and text must all be
        // taken out before parts is cleared.
        Value const& event = parts[1];
        if (event.is_nil())
            continue;
        if (!event.is_pair())
            return Error(msg::invalid_document_scan_event);
        Value const& rest = event.cdr();
        if (!rest.is_pair())
            return Error(msg::invalid_document_scan_block);
        // Read before the kind, because the message for an unclosed block needs it.
        uint64_t number = TRY(parse_line_number(rest.car()));
        auto kind = TRY(block_kind(event.car()));
        if (!kind)
            return Error(std::to_string(number) + ": " + msg::unclosed_vorl_block);
        ScannedBlock block { std::move(*kind), number, TRY(lines_text(rest.cdr())) };
        // The block runs from its text alone: its lines as Bel strings go
        // first, or a large block would be held twice while it runs.
        parts.clear();
        TRY(handler(block));
    }
    return {};
}

Result<std::optional<Value>> run_source(evaluator::Evaluator& evaluator, std::string_view path, std::string_view text, ResultCallback const& callback,
    HostFormHook const& after_host_form)
{
    return run_document(evaluator, path, text, callback, false, after_host_form);
}

// The callback receives only what the examples give. Other blocks still run, in document order,
// and the returned value comes from them.
Result<std::optional<Value>> load_example_document(evaluator::Evaluator& evaluator, std::string_view path, std::string_view text, ResultCallback const& callback)
{
    return run_document(evaluator, path, text, callback, true, {});
}

Result<std::optional<Value>> load_code(evaluator::Evaluator& evaluator, std::string_view text, uint64_t first_line, ResultCallback const& callback)
{
    return read_forms(evaluator, text, first_line, [&](evaluator::Evaluator& evaluator, Value form) -> Result<std::optional<Value>> {
        return std::optional<Value>(TRY(evaluate_document_form(evaluator, std::move(form), callback)));
    });
}

// Without the bootstrap flag, the forms run on the host only and no value comes back, even for a
// code block.
Result<std::optional<Value>> execute_block(evaluator::Evaluator& evaluator, BlockKind const& kind, std::string_view text, uint64_t first_line, ResultCallback const& callback)
{
    return run_host_block(evaluator, kind, text, first_line, callback, {});
}

// Accepts nil, (code NAME BOOTSTRAP), (runtime NAME) and (example NAME). Nil gives no kind, which
// scan_document reports as an unclosed block. Each length is tested before the elements are used.
Result<std::optional<BlockKind>> block_kind(Value const& descriptor)
{
    auto elements = TRY(value::proper_list(descriptor));
    if (elements.empty())
        return std::optional<BlockKind> {};
    if (elements.size() == 3 && elements[0].is_symbol("code"))
        return std::optional<BlockKind>(BlockKind { BlockKind::Type::Code, TRY(fence_name(elements[1])), elements[2].is_true() });
    if (elements.size() == 2 && elements[0].is_symbol("runtime"))
        return std::optional<BlockKind>(BlockKind { BlockKind::Type::Runtime, TRY(fence_name(elements[1])), false });
    if (elements.size() == 2 && elements[0].is_symbol("example"))
        return std::optional<BlockKind>(BlockKind { BlockKind::Type::Example, TRY(fence_name(elements[1])), false });
    return Error(msg::invalid_fence_descriptor);
}

// Nil means the block has no name. Otherwise the first element is dropped unseen and the rest is
// the name, so the Bel string "#setup" gives "setup".
Result<std::optional<std::string>> fence_name(Value const& value)
{
    if (value.is_nil())
        return std::optional<std::string> {};
    if (!value.is_pair())
        return Error(msg::invalid_fence_name);
    auto name = value::bel_text(value.cdr());
    if (name.is_error()) {
        // Only the complaint that the value is not text is reworded as a bad fence name; other
        // errors pass through unchanged.
        if (name.error().message == msg::expected_repl_text)
            return Error(msg::invalid_fence_name);
        return name.release_error();
    }
    return std::optional<std::string>(name.release_value());
}

// The lines are views into text, which must outlive them. "a\r\nb" gives "a" and "b", "a\n" gives
// just "a", "a\n\n" gives "a" and an empty line, and an empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        auto line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace vorl::document
