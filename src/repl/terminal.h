// The terminal the REPL runs in: its settings are saved with `stty -g`, input
// is made raw, and the guard puts everything back when it goes, on success
// and on every failure alike.
#pragma once

#include "support/result.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vorl::repl {

class Terminal {
public:
    // Saves the settings of the terminal on standard input.
    static Result<Terminal> save();

    Terminal(Terminal&& other) noexcept;
    Terminal& operator=(Terminal&&) = delete;
    ~Terminal();

    // Raw input: no line editing, echo, CR translation, flow control or
    // signal keys; a read returns after a tenth of a second at the latest.
    Result<void> enter_raw_mode();

    // The settings text that restores the terminal.
    std::string const& saved() const { return m_saved; }

private:
    explicit Terminal(std::string saved)
        : m_saved(std::move(saved))
    {
    }

    std::string m_saved;
    bool m_held { true };
};

// The number of columns of the terminal on [fd], when it can tell.
std::optional<size_t> columns(int fd);

} // namespace vorl::repl
