// The terminal the REPL runs in: its settings are saved, input is made raw,
// and the guard puts everything back when it goes, on success and on every
// failure alike. While it holds the terminal, running out of memory and
// SIGTERM put the terminal back too before the process ends.
#pragma once

#include "repl/keys.h"
#include "support/result.h"

#include <cstddef>
#include <optional>
#include <termios.h>

namespace vorl::repl {

class Terminal {
public:
    // Saves the settings of the terminal on standard input, and from now on
    // puts them back when memory runs out or SIGTERM ends the process (which
    // then ends as that signal ends it).
    static Result<Terminal> save();

    Terminal(Terminal&& other) noexcept;
    Terminal& operator=(Terminal&&) = delete;
    ~Terminal();

    // Raw input: no line editing, echo, CR translation, flow control or
    // signal keys; a read returns after a tenth of a second at the latest.
    Result<void> enter_raw_mode();

private:
    explicit Terminal(struct termios const& saved)
        : m_saved(saved)
    {
    }

    struct termios m_saved;
    bool m_held { true };
};

// The number of columns of the terminal on [fd], when it can tell.
std::optional<size_t> columns(int fd);

// The bytes of [fd], read in blocks and handed out one by one; nothing after
// a tenth of a second without input. The end of the input (a terminal that
// hung up) reads once as Ctrl-D, so the REPL leaves instead of waiting
// forever; a read after that fails, so nothing (a paste waiting for its end)
// spins on it.
class TerminalInput final : public ByteSource {
public:
    explicit TerminalInput(int fd)
        : m_fd(fd)
    {
    }

    Result<std::optional<uint8_t>> read() override;

private:
    int m_fd;
    char m_buffer[4096];
    size_t m_next { 0 };
    size_t m_end { 0 };
    bool m_ended { false };
};

} // namespace vorl::repl
