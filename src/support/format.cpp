/*
 * Turns raw values into message text, taking fixed wording from the message list. wait_status
 * decodes a status first and hands the plain code to exit_status. must_failed stands apart: it
 * prints to standard error and aborts.
 */
#include "support/format.h"
#include "support/messages.h"
#include "support/result.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>

namespace vorl::support {

void must_failed(char const* file, int line, Error const& error)
{
    std::fprintf(stderr, "%s:%d: MUST failed: %s\n", file, line, error.message.c_str());
    std::abort();
}

} // namespace vorl::support

namespace vorl::support::format {

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    // Unsigned, so UTF-8 bytes from 0x80 up stay above 0x20 and pass through unchanged.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string os_error(int error_number)
{
    // The fixed part opens the bracket closed here, so error 2 ends in "(os error 2)".
    return std::string(std::strerror(error_number)) + msg::part::os_error + std::to_string(error_number) + ")";
}

std::string exit_status(int status)
{
    return msg::exit_status(status);
}

std::string wait_status(int status)
{
    if (WIFEXITED(status))
        return exit_status(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        char const* name = sigabbrev_np(signal);
        std::string text = msg::signal(signal);
        // The name comes without SIG and is null for an unknown signal; 9 gives "signal: 9
        // (SIGKILL)".
        if (name)
            text += std::string(msg::part::signal_name) + name + ")";
        if (WCOREDUMP(status))
            text += msg::part::core_dumped;
        return text;
    }
    return msg::unknown_wait_status(status);
}

std::string seconds(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.9f", value);
    return buffer;
}

} // namespace vorl::support::format
