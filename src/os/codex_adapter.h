// The Codex adapter: a child program that answers text turns over a pipe.
//
// The child is started on an evaluator's first turn and kept for the
// evaluator's lifetime. A turn writes one request frame to the child's
// standard input and reads a status byte and one frame from its standard
// output. After an I/O failure the protocol can no longer be trusted, so the
// child is dropped and the next turn starts a fresh one.
#pragma once

#include "support/result.h"
#include "os/adapter_frame.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vorl::os::codex_adapter {

class CodexAdapter {
public:
    // Starts $VORL_CODEX_ADAPTER (or `vorl-codex`) through PATH, without
    // arguments, with piped standard input and output.
    static Result<CodexAdapter> start();

    CodexAdapter(CodexAdapter&& other) noexcept;
    CodexAdapter& operator=(CodexAdapter&&) = delete;
    CodexAdapter(CodexAdapter const&) = delete;

    // Shuts the child down: closes its input, gives it about 200 ms to exit,
    // then kills it.
    ~CodexAdapter();

    // Sends [request] and answers the reply text, or fails with the adapter's
    // error reply or one of the protocol messages.
    Result<std::string> turn(std::string_view request);

    // True after a turn failed on the pipe; the child must not be used again.
    bool broken() const { return m_broken; }

    pid_t child() const { return m_child; }

private:
    CodexAdapter(pid_t child, int input, int output);

    pid_t m_child;
    int m_input;
    int m_output;
    std::unique_ptr<os::adapter_frame::BufferedReader> m_reader;
    bool m_broken { false };
};

// One turn through the adapter held in [slot]: starts one when the slot is
// empty (a failed start leaves it empty) and empties it again when the turn
// broke the pipe.
Result<std::string> take_turn(std::optional<CodexAdapter>& slot, std::string_view request);

} // namespace vorl::os::codex_adapter
