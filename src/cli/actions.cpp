// The command-line actions. Routing decodes only the small router image; the
// large library images are decoded after the action is known and only by the
// actions that evaluate user code. A document file and standard input are
// read whole before any image is decoded, so an unreadable path costs
// nothing and piped input is never half consumed.
#include "cli/actions.h"
#include "compiled/activation.h"
#include "support/messages.h"

#include "cli/cli.h"
#include "support/embedded.h"
#include "cli/benchmark.h"
#include "support/format.h"
#include "support/utf8.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"
#include "evaluator/images.h"
#include "evaluator/startup_image.h"
#include "document/reading.h"
#include "os/output.h"
#include "os/source.h"
#include "repl/repl.h"

#include <cerrno>
#include <unistd.h>

namespace vorl::cli {

namespace {

// Shared by the whole process: set through skip_teardown, read by retire, and never set back, so
// one call changes how every later action ends.
bool teardown_skipped = false;

// Drops [evaluator] at the end of its action, or leaves it for the process
// exit to reclaim.
void retire(std::unique_ptr<evaluator::Evaluator> evaluator)
{
    // Releasing gives up ownership without running the destructor. Without the release, the
    // parameter destroys the evaluator when this function returns.
    if (teardown_skipped)
        (void)evaluator.release();
}

// The callback for --eval-with style runs: the document's visible values are discarded, so only
// the results of the expressions after it are printed.
Result<void> ignore_value(evaluator::Evaluator&, Value)
{
    // Success lets the document run go on to its next value.
    return {};
}

Result<std::string> read_standard_input()
{
    std::string text;
    char buffer[65536];
    for (;;) {
        // A pipe may hand over less than a full buffer, so a short count does not mean the end;
        // only a count of 0 does.
        auto count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0) {
            // A signal that interrupts the call before data arrives is no failure, so the same
            // read is tried again.
            if (errno == EINTR)
                continue;
            return Error(msg::stdin_failure(support::format::os_error(errno)));
        }
        if (count == 0)
            break;
        text.append(buffer, static_cast<size_t>(count));
    }
    // validate answers a fault when there is one, so a true condition means bad text. It runs on
    // the whole text, since a character may be split between two reads.
    if (support::utf8::validate(text))
        return Error(msg::stdin_failure(msg::stream_not_utf8));
    support::utf8::drop_byte_order_mark(text);
    return text;
}

Result<void> read_action(std::string const& expression)
{
    // The form is read and printed but never evaluated, which is why the command-line image is
    // enough here.
    auto evaluator = TRY(cli_evaluator());
    auto form = TRY(document::read_one(*evaluator, expression));
    return print_result(*evaluator, std::move(form));
}

Result<void> eval_with_action(std::span<std::string const> arguments)
{
    // arguments[0] is the option itself, [1] the document's path, and the rest are expressions.
    // They run in the evaluator the document leaves behind, so they see its definitions.
    auto evaluator = TRY(load_document(arguments[1], ignore_value));
    return print_evaluations(std::move(evaluator), arguments.subspan(2));
}

// Carries out the action the router answered; a usage answer is not an
// error and is reported by the caller.
Result<void> perform(CliAction const& action, std::span<std::string const> arguments)
{
    // The cases index [arguments] without checking its length, so an action may only arrive here
    // together with the arguments it needs.
    switch (action.kind) {
    case CliAction::Kind::File:
        // No option precedes the path in this form, so it is the first argument; in the option
        // forms below, the operands start at index 1.
        retire(TRY(load_document(arguments[0], print_result)));
        return {};
    case CliAction::Kind::Stdin:
        return run_stdin();
    case CliAction::Kind::Read:
        return read_action(arguments[1]);
    case CliAction::Kind::Eval:
        return print_evaluations(TRY(cli_evaluator()), arguments.subspan(1));
    case CliAction::Kind::EvalWith:
        return eval_with_action(arguments);
    case CliAction::Kind::Benchmark:
        return run_benchmark(arguments[1]);
    case CliAction::Kind::Repl:
        return repl::run(action.document);
    // run_command_line answers usage itself before calling perform; the case is listed so that the
    // switch names the kind too.
    case CliAction::Kind::Usage:
        break;
    }
    return {};
}

void report(std::string_view message)
{
    std::string line;
    // The 7 extra bytes are the six of the prefix and the newline. The line is built whole and
    // handed over in one print.
    line.reserve(message.size() + 7);
    line.append("vorl: ").append(message).append("\n");
    (void)os::output::print(os::output::Target::StandardError, line);
}

} // namespace

Result<Value> cli_action(std::span<std::string const> arguments, bool terminal)
{
    auto document = TRY(os::source::Document::stdin_document());
    auto image = TRY(evaluator::built_in_image(support::embedded::ROUTER_IMAGE));
    auto router = TRY(evaluator::Evaluator::decode_startup(std::move(document), image));
    // Drops the decoded image's root value, which routing does not use: the call below finds its
    // function by name.
    router.root = Value();
    std::vector<Value> request;
    request.push_back(cli_arguments(arguments));
    // The flag travels as a Bel truth value: the symbol t, or the default Value for false.
    request.push_back(terminal ? value::symbol("t") : Value());
    // The result is kept without TRY so that a failed call also goes through retire below before
    // the error is answered.
    auto answer = router.evaluator->runtime_call("vorl/cli-action", std::move(request));
    retire(std::move(router.evaluator));
    return answer;
}

Result<void> print_result(evaluator::Evaluator& evaluator, Value value)
{
    // Formatting comes first, so a value that cannot be formatted leaves nothing on standard
    // output.
    auto text = TRY(evaluator.format_value(std::move(value)));
    text.push_back('\n');
    return os::output::print(os::output::Target::StandardOutput, text);
}

Result<std::unique_ptr<evaluator::Evaluator>> cli_evaluator()
{
    auto document = TRY(os::source::Document::stdin_document());
    return compiled::restore_library(std::move(document), TRY(evaluator::built_in_image(support::embedded::CLI_IMAGE)));
}

Result<void> print_evaluations(std::unique_ptr<evaluator::Evaluator> evaluator, std::span<std::string const> texts)
{
    for (auto const& text : texts) {
        // Each text is read only when its turn comes, after the earlier ones have been evaluated
        // and printed. A failure in the third text therefore leaves two results on the screen, and
        // the evaluator is destroyed by its owner instead of passing through retire.
        auto form = TRY(document::read_one(*evaluator, text));
        auto value = TRY(evaluator->evaluate_bel(std::move(form)));
        TRY(print_result(*evaluator, std::move(value)));
    }
    retire(std::move(evaluator));
    return {};
}

Result<void> run_stdin()
{
    auto text = TRY(read_standard_input());
    auto document = TRY(os::source::Document::stdin_document());
    auto evaluator = TRY(compiled::restore_library(std::move(document), TRY(evaluator::built_in_image(support::embedded::LIBRARY_IMAGE))));
    // The same path as a document file, except that the text is already in memory and the name is
    // fixed.
    retire(TRY(evaluate_document("stdin", text, std::move(evaluator), print_result)));
    return {};
}

Result<std::unique_ptr<evaluator::Evaluator>> load_document(std::string const& path, document::ResultCallback const& callback)
{
    auto text = TRY(os::source::Source::file(path)->read());
    auto document = TRY(os::source::Document::file(path));
    auto evaluator = TRY(compiled::restore_library(std::move(document), TRY(evaluator::built_in_image(support::embedded::LIBRARY_IMAGE))));
    // The callback is called while the document runs, so values handed over before a failure have
    // already been acted on.
    TRY(document::run_source(*evaluator, path, text, callback));
    return evaluator;
}

Result<std::unique_ptr<evaluator::Evaluator>> evaluate_document(std::string_view name, std::string_view text, std::unique_ptr<evaluator::Evaluator> evaluator, document::ResultCallback const& callback)
{
    // Ownership comes in and goes back out; on failure the evaluator is destroyed with the
    // parameter and the caller gets only the error.
    TRY(document::run_source(*evaluator, name, text, callback));
    return evaluator;
}

void skip_teardown()
{
    // Takes effect only for evaluators retired after this call, so it has to come before the run
    // whose teardown is to be skipped.
    teardown_skipped = true;
}

// The status is 0 for success, 1 for a failure and 2 for a usage answer.
int run_command_line(std::span<std::string const> arguments, bool terminal)
{
    // The working directory is checked before any routing, whatever the
    // arguments: every action needs it.
    if (auto document = os::source::Document::stdin_document(); document.is_error()) {
        report(document.error().message);
        return 1;
    }
    auto answer = cli_action(arguments, terminal);
    if (answer.is_error()) {
        report(answer.error().message);
        return 1;
    }
    // The router's answer is a Bel value; it is turned into a CliAction here, with the argument
    // count at hand, before anything is carried out.
    auto action = cli_action_for(answer.value(), arguments.size());
    if (action.is_error()) {
        report(action.error().message);
        return 1;
    }
    // Usage is handled before perform and printed without the prefix that report puts before error
    // messages.
    if (action.value().kind == CliAction::Kind::Usage) {
        (void)os::output::print(os::output::Target::StandardError, std::string(msg::usage) + "\n");
        return 2;
    }
    auto result = perform(action.value(), arguments);
    if (result.is_error()) {
        report(result.error().message);
        return 1;
    }
    return 0;
}

} // namespace vorl::cli
