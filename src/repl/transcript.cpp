/*
 * Joins the transcript's fragments into one string and writes it through a descriptor that save
 * opens and closes itself. A separate helper calls a fixed Bel function and unpacks its list
 * answer. The two share no state, and neither calls the other.
 */
#include "repl/transcript.h"

#include "evaluator/evaluator.h"
#include "os/output.h"
#include "support/format.h"
#include "value/bel_data.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vorl::repl {

namespace {

Result<std::string> transcript_text(Value const& lines, Value const& closing)
{
    auto fragments = TRY(value::proper_list(lines));
    std::string text;
    // No separator is added, so line feeds must come from the fragments.
    for (auto fragment = fragments.rbegin(); fragment != fragments.rend(); ++fragment)
        text += TRY(value::bel_text(*fragment));
    auto close = TRY(value::bel_text(closing));
    if (!close.empty())
        text += close + "\n";
    return text;
}

} // namespace

Result<void> save(std::string const& path, bool overwrite, Value const& lines, Value const& closing)
{
    auto text = TRY(transcript_text(lines, closing));
    // c_str() ends at the first NUL, so "a\0b" would otherwise open "a".
    if (path.find('\0') != std::string::npos)
        return Error(path + ": " + support::format::os_error(EINVAL));
    int flags = O_WRONLY | O_CLOEXEC | (overwrite ? O_TRUNC : O_CREAT | O_EXCL);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        return Error(path + ": " + support::format::os_error(errno));
    auto written = os::output::write_all(fd, text);
    // A close error counts only after a good write, so the earlier failure is kept.
    if (::close(fd) < 0 && written.ok())
        return Error(support::format::os_error(errno));
    return written;
}

Result<std::vector<Value>> runtime(evaluator::Evaluator& evaluator, std::vector<Value> arguments)
{
    auto answer = TRY(evaluator.runtime_call("vorl/repl-write-result", std::move(arguments)));
    return value::proper_list(answer);
}

} // namespace vorl::repl
