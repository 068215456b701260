// The primitives over the stream table, the shell and the Codex adapter. Each
// takes the evaluator and the call's arguments after the dispatcher's arity
// check; a missing argument counts as nil.
#pragma once

#include "machine/forward.h"
#include "value/value.h"
#include "support/result.h"

#include <span>

namespace vorl::evaluator {
class Evaluator;
}

namespace vorl::machine {

// (wrb BIT STREAM): writes the character 0 or 1; answers the bit.
Result<Value> primitive_wrb(Evaluator& evaluator, std::span<Value const> arguments);
// (rdb STREAM): the character 0 or 1, nil when no input is ready, or eof.
Result<Value> primitive_rdb(Evaluator& evaluator, std::span<Value const> arguments);
// (ops PATH DIRECTION): opens a file for in or out; answers the new stream.
Result<Value> primitive_ops(Evaluator& evaluator, std::span<Value const> arguments);
// (cls STREAM): closes a stream; answers nil.
Result<Value> primitive_cls(Evaluator& evaluator, std::span<Value const> arguments);
// (stat STREAM): in, out or closed.
Result<Value> primitive_stat(Evaluator& evaluator, std::span<Value const> arguments);
// (vorl/write-text TEXT STREAM): writes a Bel string; answers nil.
Result<Value> primitive_write_text(Evaluator& evaluator, std::span<Value const> arguments);
// (vorl/read-line STREAM): the next line as a Bel string, or nil at the end.
Result<Value> primitive_read_line(Evaluator& evaluator, std::span<Value const> arguments);
// (sys COMMAND): runs a shell command; answers nil.
Result<Value> primitive_sys(Evaluator& evaluator, std::span<Value const> arguments);
// (vorl/codex-turn REQUEST): the adapter's reply as a Bel string.
Result<Value> primitive_codex_turn(Evaluator& evaluator, std::span<Value const> arguments);

// (vorl/fast-library 'wait-input STREAM): nil once [stream] has input.
Result<Value> fast_library_wait_input(Evaluator& evaluator, Value const& stream);

} // namespace vorl::machine
