// Thin wrappers that turn Bel values into the ids, bits and texts of the
// stream table, the shell and the Codex adapter, and their answers back into
// Bel values. Every message of those layers passes up unchanged.
#include "machine/primitives/streams.h"

#include "support/messages.h"
#include "value/symbols.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"
#include "os/codex_adapter.h"
#include "os/shell.h"
#include "os/streams.h"

namespace vorl::machine {

namespace {

Value const& argument(std::span<Value const> arguments, size_t index)
{
    // The result is a reference, so the nil that stands for a missing argument must outlive the
    // call; a static does.
    static Value const nil;
    return index < arguments.size() ? arguments[index] : nil;
}

// The stream [value] designates: nil the default, a stream its own id.
Result<uint32_t> designated(Value const& value, uint32_t default_id)
{
    // Nil is tested before the stream check, so an omitted stream argument and an explicit nil
    // both end up at the caller's default instead of failing.
    if (value.is_nil())
        return default_id;
    if (!value.is_stream())
        return Error(msg::expected_stream);
    return value.as_stream();
}

Value bit_value(bool one) { return Value::character(one ? U'1' : U'0'); }

} // namespace

// Checks the bit before it resolves the stream, so a call with both arguments wrong reports the
// bit. The bit is answered only once write_bit has succeeded, since TRY returns early on a
// failure.
Result<Value> primitive_wrb(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& bit = argument(arguments, 0);
    // The bit has to be the character 0 or 1; nil fails here too, so the bit, unlike the stream,
    // cannot be left out.
    if (!bit.is_character() || (bit.as_character() != U'0' && bit.as_character() != U'1'))
        return Error(msg::wrb_expects_bit);
    uint32_t id = TRY(designated(argument(arguments, 1), os::streams::STANDARD_OUTPUT));
    TRY(evaluator.streams().write_bit(bit.as_character() == U'1', id));
    return bit;
}

Result<Value> primitive_rdb(Evaluator& evaluator, std::span<Value const> arguments)
{
    uint32_t id = TRY(designated(argument(arguments, 0), os::streams::STANDARD_INPUT));
    // Having no input yet and being at the end are answers, not errors: nil for the first and the
    // symbol eof for the second, so a polling caller can tell them apart. Only a real failure
    // leaves through TRY.
    switch (TRY(evaluator.streams().read_bit(id))) {
    case os::streams::BitRead::Zero: return bit_value(false);
    case os::streams::BitRead::One: return bit_value(true);
    case os::streams::BitRead::NotReady: return Value::nil();
    case os::streams::BitRead::Eof: return value::constant(sym::eof); // eof
    }
    // The cases above all return; this line gives the function a value on the path after the
    // switch.
    return Value::nil();
}

Result<Value> primitive_ops(Evaluator& evaluator, std::span<Value const> arguments)
{
    // The path is converted first, so its error wins over a bad direction.
    std::string path = TRY(value::bel_text(argument(arguments, 0)));
    Value const& direction = argument(arguments, 1);
    os::streams::Direction chosen;
    // There is no default direction: a missing one is nil, matches neither symbol and fails before
    // anything is opened.
    if (direction.is_symbol("in"))
        chosen = os::streams::Direction::In;
    else if (direction.is_symbol("out"))
        chosen = os::streams::Direction::Out;
    else
        return Error(msg::ops_expects_in_or_out);
    return Value::stream(TRY(evaluator.streams().open(path, chosen)));
}

Result<Value> primitive_cls(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& stream = argument(arguments, 0);
    // Nil does not pick a default stream here, as it does for wrb and rdb, so a call without
    // arguments fails rather than closing standard input or output.
    if (!stream.is_stream())
        return Error(msg::cls_expects_stream);
    TRY(evaluator.streams().close(stream.as_stream()));
    return Value::nil();
}

Result<Value> primitive_stat(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& stream = argument(arguments, 0);
    if (!stream.is_stream())
        return Error(msg::stat_expects_stream);
    // A closed stream is an ordinary answer: that case breaks out of the switch to the final
    // return.
    switch (evaluator.streams().status(stream.as_stream())) {
    case os::streams::Status::In: return value::symbol("in");
    case os::streams::Status::Out: return value::symbol("out");
    case os::streams::Status::Closed: break;
    }
    return value::symbol("closed");
}

Result<Value> primitive_write_text(Evaluator& evaluator, std::span<Value const> arguments)
{
    std::string text = TRY(value::bel_text(argument(arguments, 0)));
    // Both conversions come before the write, so a bad text or stream argument fails with nothing
    // written.
    uint32_t id = TRY(designated(argument(arguments, 1), os::streams::STANDARD_OUTPUT));
    TRY(evaluator.streams().write_text(text, id));
    return Value::nil();
}

Result<Value> primitive_read_line(Evaluator& evaluator, std::span<Value const> arguments)
{
    uint32_t id = TRY(designated(argument(arguments, 0), os::streams::STANDARD_INPUT));
    auto line = TRY(evaluator.streams().read_line(id));
    if (!line)
        return Value::nil();
    return value::text_value(*line);
}

Result<Value> primitive_sys(Evaluator&, std::span<Value const> arguments)
{
    std::string command = TRY(value::bel_text(argument(arguments, 0)));
    // Only a failure reported by run reaches the caller; whatever it returns on success is
    // dropped.
    TRY(os::shell::run(command));
    return Value::nil();
}

Result<Value> primitive_codex_turn(Evaluator& evaluator, std::span<Value const> arguments)
{
    std::string request = TRY(value::bel_text(argument(arguments, 0)));
    std::string reply = TRY(os::codex_adapter::take_turn(evaluator.codex(), request));
    return value::text_value(reply);
}

// Takes the one stream value rather than an argument span; nil waits on standard input.
Result<Value> fast_library_wait_input(Evaluator& evaluator, Value const& stream)
{
    uint32_t id = TRY(designated(stream, os::streams::STANDARD_INPUT));
    TRY(evaluator.streams().wait_for_input(id));
    return Value::nil();
}

} // namespace vorl::machine
