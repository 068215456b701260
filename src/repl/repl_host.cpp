// Dispatch of the REPL host operations by name and operand count. The table
// lists each operation once with its arity, so an unknown name and a wrong
// count give the same message. Only evaluate, loaded-output and located
// change anything: evaluate runs a form with the block kind set (restored
// afterwards even when the form fails) and answers its failure as data, so
// that Bel policy decides how to report it.
#include "repl/repl_host.h"

#include "support/messages.h"

#include "value/symbols.h"
#include "value/pair.h"
#include "support/utf8.h"
#include "machine/primitives/source_sites.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"
#include "document/reading.h"

#include <optional>
#include <variant>

namespace vorl::repl {

namespace {

constexpr std::string_view EVALUATOR_PREFIX = msg::part::bel_evaluator;


Error invalid_call(std::string_view name)
{
    return Error(msg::invalid_repl_host_call(name));
}

// Fails only for a wrong kind. A form that fails is still a successful call, answering a list of
// error and the message; a form with the value 3 answers (ok 3).
Result<Value> evaluate(evaluator::Evaluator& evaluator, Value const& kind, Value const& form)
{
    if (!kind.is_symbol())
        return invalid_call("evaluate");
    if (!kind.is_symbol("code") && !kind.is_symbol("example"))
        return Error(msg::invalid_vorl_block_kind);
    // The old kind is put back before the result is looked at, so a failing form cannot leave its
    // kind behind. An example form evaluated from within a code block returns to code.
    auto previous = std::exchange(evaluator.context().block_kind, std::string(kind.symbol_text()));
    auto result = evaluator.evaluate_bel(form);
    evaluator.context().block_kind = std::move(previous);
    if (result.is_error())
        return Value::list({ value::symbol("error"), diagnostic(result.error().message) });
    return Value::list({ value::symbol("ok"), result.release_value() });
}

Value loaded_output(evaluator::Evaluator& evaluator)
{
    auto queued = std::move(evaluator.context().loaded_outputs);
    // A moved-from vector has no promised content, so it is emptied explicitly. Each queued value
    // is handed out once; a second call without new loads answers an empty list.
    evaluator.context().loaded_outputs.clear();
    return Value::list(std::move(queued));
}

Value located(Value const& form, Value const& origin)
{
    // Only a pair can carry a site; another form comes back as it is, without an error.
    if (form.is_pair())
        machine::remember_site(form.as_pair(), origin);
    return form;
}

Result<Value> bytes_text(Value const& bytes)
{
    // The list is newest first, as in the editing state: 0xA9 followed by 0xC3 is read as the
    // bytes C3 A9, which are é.
    return value::lossy_text(TRY(editing_bytes(bytes)));
}

// Looks at the first element only. Control characters, DEL and the line and paragraph separators
// U+2028 and U+2029 do not count as printable, and neither does an empty list or a first element
// that is no character.
bool printable_head(Value const& value)
{
    if (!value.is_pair() || !value.car().is_character())
        return false;
    char32_t c = value.car().as_character();
    return c >= 0x20 && !(c >= 0x7f && c <= 0x9f) && c != 0x2028 && c != 0x2029;
}

bool stable_printer_spelling(evaluator::Evaluator const& evaluator)
{
    // get_if gives null when the compiler is in another state, and the test of active first keeps
    // the stamp from being read then. The library must be unchanged both now and at the time of
    // the stamp.
    auto const* active = std::get_if<evaluator::CompilerActive>(&evaluator.compiler());
    return active && evaluator.library_mutations() == 0 && active->stamp.library_mutations == 0
        && evaluator.still_holds(active->stamp);
}

} // namespace

Result<Value> host(evaluator::Evaluator& evaluator, std::span<Value const> arguments)
{
    if (arguments.empty() || !arguments[0].is_symbol())
        return Error(msg::missing_repl_host_operation);
    std::string_view name = arguments[0].symbol_text();
    auto operands = arguments.subspan(1);
    // Operands are indexed below only after their count has matched, which keeps the subscripts in
    // range.
    auto is = [&](std::string_view operation, size_t count) { return name == operation && operands.size() == count; };

    if (is("pair", 1))
        return value::truth(operands[0].is_pair());
    if (is("space", 1))
        return value::truth(space(operands[0]));
    if (is("symbol", 1))
        return value::read_symbol(TRY(value::bel_text(operands[0])));
    if (is("located", 2))
        return located(operands[0], operands[1]);
    if (is("evaluate", 2))
        return evaluate(evaluator, operands[0], operands[1]);
    if (is("bytes-text", 1))
        return bytes_text(operands[0]);
    if (is("reader-budget", 0))
        return document::reader_budget();
    if (is("loaded-output", 0))
        return loaded_output(evaluator);
    if (is("printable-head", 1))
        return value::truth(printable_head(operands[0]));
    if (is("continuation-byte", 1)) {
        // An operand of the wrong kind gets the same error as a wrong count. The test keeps the
        // top two bits: 0xA9 gives 0x80 and is a continuation byte, 0xC3 gives 0xC0 and starts a
        // character.
        if (!operands[0].is_character())
            return invalid_call(name);
        return value::truth((operands[0].as_character() & 0xC0) == 0x80);
    }
    if (is("stable-printer-spelling", 0))
        return value::truth(stable_printer_spelling(evaluator));
    return invalid_call(name);
}

Value diagnostic(std::string_view text)
{
    // Only one prefix at the very start is dropped; the same words further on stay.
    if (text.starts_with(EVALUATOR_PREFIX))
        text.remove_prefix(EVALUATOR_PREFIX.size());
    return value::text_value(text);
}

bool space(Value const& value)
{
    // The kind is tested first, so a value that is no character answers false without being read
    // as one.
    return value.is_character() && support::utf8::is_white_space(value.as_character());
}

Result<std::string> editing_bytes(Value const& value)
{
    auto elements = TRY(value::proper_list(value));
    // Sized at once and filled from the back, which reverses the list without a second pass. For
    // the characters c, b, a the index runs 2, 1, 0 and the result is abc; an empty list gives an
    // empty string.
    std::string bytes(elements.size(), '\0');
    size_t index = elements.size();
    for (auto const& element : elements) {
        // A code above 0xFF would lose its upper bits in the cast below, so it is refused.
        if (!element.is_character() || element.as_character() > 0xFF)
            return Error(msg::invalid_repl_byte);
        bytes[--index] = static_cast<char>(element.as_character());
    }
    return bytes;
}

} // namespace vorl::repl
