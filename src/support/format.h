// Message formatting shared by every module, so each convention lives in one
// place: debug quoting of texts, system error texts, exit statuses and the
// nine-decimal seconds of benchmark lines.
#pragma once

#include <string>
#include <string_view>

namespace vorl::support::format {

// [text] in double quotes with \", \\, \n, \r, \t, \0 and \u{..} escapes for
// other control characters.
std::string quoted(std::string_view text);

// "<strerror> (os error N)" for the system error number [error_number].
std::string os_error(int error_number);

// "exit status: N".
std::string exit_status(int status);

// The description of a wait() status: "exit status: N" or "signal: N (NAME)".
std::string wait_status(int status);

// [seconds] with exactly nine decimals.
std::string seconds(double seconds);

} // namespace vorl::support::format
