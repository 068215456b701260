// Timing one benchmark block. The directives are words of the fence line; the
// block holds one example whose expected value every mode checks before it
// starts the clock, so a benchmark that computes the wrong thing fails
// instead of reporting a time. Cold modes time a whole child process of this
// program and so cannot be repeated within one measurement.
#include "cli/benchmark.h"
#include "document/loading.h"
#include "support/messages.h"

#include "support/format.h"
#include "support/utf8.h"
#include "document/document.h"
#include "machine/step.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"
#include "document/examples.h"
#include "document/reading.h"
#include "os/output.h"
#include "os/process.h"
#include "bootstrap_reader/reader.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorl::cli {

namespace {

using Clock = std::chrono::steady_clock;

// The value of the first word of [line] that begins with [prefix].
std::optional<std::string> directive(std::string_view line, std::string_view prefix)
{
    // The first match wins, so a repeated directive has no effect. With the prefix "calls=", the
    // word calls=100 gives "100" and a bare calls= gives an empty string, which differs from the
    // nullopt of an absent directive.
    auto words = value::text_words(line);
    for (auto const& word : words) {
        auto text = value::bel_text(word);
        // A word that has no text form is passed over instead of failing the lookup.
        if (text.ok() && text.value().starts_with(prefix))
            return text.value().substr(prefix.size());
    }
    return std::nullopt;
}

// An optional "+" and decimal digits, at most [limit].
std::optional<uint64_t> parse_count(std::string_view text, uint64_t limit)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    // Reached after the sign is removed, so a lone "+" is rejected as well as an empty text.
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests value * 10 + digit against the limit without computing it, so nothing overflows.
        // With the limit 4294967295 and 429496729 read so far, a digit 5 gives the bound 429496729
        // and passes, while a 6 gives 429496728 and fails. The limit must be at least 9, or the
        // subtraction could wrap.
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Answers the mean: 4 calls in 2 seconds give 0.5. [calls] must not be zero, which measure
// ensures. The first failing call ends the measurement with its error, and no figure is given.
template<typename Operation>
Result<double> time_calls(uint64_t calls, Operation const& operation)
{
    // A steady clock, so that a change of the system time during the run cannot distort the
    // figure.
    auto start = Clock::now();
    for (uint64_t call = 0; call < calls; ++call)
        TRY(operation());
    std::chrono::duration<double> elapsed = Clock::now() - start;
    return elapsed.count() / static_cast<double>(calls);
}

Result<double> eval_mode(evaluator::Evaluator& evaluator, Value const& form, Value const& expected, uint64_t calls)
{
    // The untimed check comes first. The timed calls then evaluate the same form, already read, so
    // reading is not part of the figure.
    TRY(document::check_expectation(evaluator, form, expected, true));
    return time_calls(calls, [&]() -> Result<void> {
        TRY(evaluator.evaluate_bel(form));
        return {};
    });
}

Result<double> format_mode(evaluator::Evaluator& evaluator, Value const& form, Value const& expected, uint64_t calls)
{
    // Evaluated once, outside the clock: only turning this value into text is timed.
    auto value = TRY(evaluator.evaluate_bel(form));
    // In this mode the expected value must be a text, and it is compared with the printed form
    // character by character.
    auto wanted = TRY(value::bel_text(expected));
    auto printed = TRY(evaluator.format_value(value));
    if (printed != wanted)
        return Error(msg::formatted_text_mismatch(support::format::quoted(wanted), support::format::quoted(printed)));
    return time_calls(calls, [&]() -> Result<void> {
        TRY(evaluator.format_value(value));
        return {};
    });
}

Result<double> closure_mode(evaluator::Evaluator& evaluator, Value const& form, Value const& expected, uint64_t calls)
{
    // The form must be a call written as a proper list; a dotted or empty one is refused.
    auto elements = TRY(value::proper_list(form));
    if (elements.empty())
        return Error(msg::expected_closure_call);
    // Operator and arguments are evaluated once, before the clock starts. For (f 1 2) the timed
    // work is applying the value of f to two finished values, not looking them up or evaluating
    // them again.
    auto operator_value = TRY(evaluator.runtime_form(elements[0]));
    std::vector<Value> arguments;
    for (size_t index = 1; index < elements.size(); ++index)
        arguments.push_back(TRY(evaluator.runtime_form(elements[index])));
    // One scope serves the checked call and all the timed ones.
    auto scope = make_ref<evaluator::Scope>();
    // The step is built inside the lambda, so each call starts from a new one and its construction
    // counts towards the time.
    auto apply = [&] { return evaluator.run_step(machine::Step::applying(operator_value, arguments), scope); };
    auto result = TRY(apply());
    TRY(document::check_value(evaluator, result, expected, true));
    return time_calls(calls, [&]() -> Result<void> {
        TRY(apply());
        return {};
    });
}

Result<double> read_one_mode(evaluator::Evaluator& evaluator, Value const& form, Value const& expected, uint64_t calls)
{
    // The form is itself a text here: its content is the source to read. The expected value is
    // compared with the form that was read, which is not evaluated.
    auto text = TRY(value::bel_text(form));
    auto value = TRY(document::read_one(evaluator, text));
    TRY(document::check_value(evaluator, value, expected, true));
    return time_calls(calls, [&]() -> Result<void> {
        TRY(document::read_one(evaluator, text));
        return {};
    });
}

// The example line of a REPL benchmark repeated "lines=" times.
Result<std::pair<std::string, uint64_t>> repeated_text(std::string_view fence_line, Value const& form)
{
    auto lines_text = directive(fence_line, "lines=");
    // An absent, malformed or zero count ends in the same error.
    auto lines = lines_text ? parse_count(*lines_text, UINT64_MAX) : std::nullopt;
    if (!lines || *lines == 0)
        return Error(msg::repl_benchmarks_need_lines);
    auto line = TRY(value::bel_text(form));
    std::string text;
    // With lines=3 and the line x the text is x three times, each with its own newline. The count
    // is answered too, so that callers can check what came back against it.
    for (uint64_t copy = 0; copy < *lines; ++copy)
        text.append(line).append("\n");
    return std::pair { std::move(text), *lines };
}

// The lines are read as the examples of a document are, by vorl/repl-read,
// so that their forms read numbers as the expected value does.
Result<double> repl_reader_mode(evaluator::Evaluator& evaluator, std::string_view fence_line, Value const& form, Value const& expected, uint64_t calls)
{
    auto repeated = TRY(repeated_text(fence_line, form));
    auto text = value::text_value(repeated.first);
    auto entries = TRY(document::read_examples(evaluator, text));
    // Each copy must read as exactly one example; a line holding two, or part of one, would make
    // the count differ.
    if (entries.size() != repeated.second)
        return Error(msg::repl_reader_expected_one_example);
    // Checking the first entry is enough for the value, because all lines are copies of one text.
    TRY(document::check_value(evaluator, entries[0].form, expected, true));
    // The timed call reads the section directly, and the text value made above is reused, so
    // building it is not timed.
    return time_calls(calls, [&]() -> Result<void> {
        TRY(document::read_section(evaluator, "example", text));
        return {};
    });
}

Result<double> repl_submit_mode(evaluator::Evaluator& evaluator, std::string_view fence_line, Value const& form, Value const& expected, uint64_t calls)
{
    auto repeated = TRY(repeated_text(fence_line, form));
    uint64_t lines = repeated.second;
    // Loaded before the first submission and outside the clock, so the figure covers submissions
    // alone.
    TRY(document::load_repl(evaluator));
    // The repeated text ends in a newline, which puts the closing fence at the start of its own
    // line.
    auto submission = value::text_value("```vorl example\n" + repeated.first + "```\n");
    auto submit = [&] { return evaluator.runtime_call("vorl/repl-submit", { Value(), Value(), submission }); };
    // This first submission is the untimed check; the same submission value is sent again by each
    // timed call.
    auto answer = TRY(value::proper_list(TRY(submit())));
    if (answer.size() != 4)
        return Error(msg::invalid_repl_submission);
    // Of the answer's four elements, the first is compared with the expected value and the last is
    // the display, which should hold one entry per submitted line.
    TRY(document::check_value(evaluator, answer[0], expected, true));
    auto display = TRY(value::proper_list(answer[3]));
    // Both the number of entries and the content of each must fit: lines=3 needs three entries
    // that each show only the check mark. The loop stops at the first that does not.
    bool all_passed = display.size() == lines;
    for (size_t index = 0; all_passed && index < display.size(); ++index) {
        std::string shown;
        // An entry is a list of text pieces, so they are joined before comparing.
        for (auto const& piece : TRY(value::proper_list(display[index])))
            shown += TRY(value::bel_text(piece));
        all_passed = shown == "✓";
    }
    if (!all_passed)
        return Error(msg::repl_submit_expected_passes);
    return time_calls(calls, [&]() -> Result<void> {
        TRY(submit());
        return {};
    });
}

Result<std::string> own_executable()
{
    char path[PATH_MAX];
    // The link names the running binary however it was started, so the child is the same program.
    // readlink adds no terminating zero, hence the string is built from the returned length.
    auto length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0)
        return Error(support::format::os_error(errno));
    return std::string(path, static_cast<size_t>(length));
}

// Reads both pipes to their ends, whichever has data first.
Result<std::pair<std::string, std::string>> collect(int out, int err)
{
    // Index 0 collects standard output and index 1 standard error, in step with the poll entries
    // below.
    std::string texts[2];
    pollfd fds[2] = { { out, POLLIN, 0 }, { err, POLLIN, 0 } };
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        // Waits for either pipe without a time limit. Reading one to its end first could block for
        // good, with the child stuck writing to the other once that pipe is full.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return Error(support::format::os_error(errno));
        }
        for (int index = 0; index < 2; ++index) {
            // Any event leads to a read, not just POLLIN: when the writer hangs up, the read
            // returns 0 and so reports the end.
            if (fds[index].fd < 0 || fds[index].revents == 0)
                continue;
            auto count = ::read(fds[index].fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            // The end of the pipe and a read error other than an interruption both finish this
            // side, keeping the text gathered so far.
            if (count <= 0) {
                // poll ignores entries with a negative descriptor. The descriptor itself stays
                // open here; run_child closes it.
                fds[index].fd = -1;
                --open;
            } else {
                texts[index].append(buffer, static_cast<size_t>(count));
            }
        }
    }
    return std::pair { std::move(texts[0]), std::move(texts[1]) };
}

// What a finished child left behind. The status is the raw wait status, to be taken apart with the
// WIFEXITED family and not compared with an exit code.
struct ChildRun {
    int status { 0 };
    std::string output;
    std::string error;
};

// Runs this program with --eval [source]; [input] goes to its standard input
// when given, else it reads from nothing.
Result<ChildRun> run_child(std::string const& program, std::string const& source, std::optional<std::string> const& input)
{
    // The parent keeps the read ends of these two pipes and the child gets the write ends.
    auto [out_read, out_write] = TRY(os::process::make_pipe());
    auto [err_read, err_write] = TRY(os::process::make_pipe());
    int in_read = -1;
    int in_write = -1;
    if (input) {
        // Not wrapped in TRY, because the four descriptors already open have to be closed before
        // the error is answered.
        auto ends = os::process::make_pipe();
        if (ends.is_error()) {
            for (int fd : { out_read, out_write, err_read, err_write })
                ::close(fd);
            return ends.release_error();
        }
        std::tie(in_read, in_write) = ends.value();
    } else {
        in_read = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    // The descriptors are given in the order input, output, error. The parent closes its copies of
    // the child's ends straight afterwards: with a write end still open here, collect would never
    // see the end of that pipe.
    auto child = os::process::spawn({ program, "--eval", source }, { in_read, out_write, err_write });
    ::close(in_read);
    ::close(out_write);
    ::close(err_write);
    // No child exists to wait for, so only the parent's own ends remain to be closed; in_write is
    // still -1 when there was no input.
    if (child.is_error()) {
        for (int fd : { out_read, err_read, in_write })
            if (fd >= 0)
                ::close(fd);
        return child.release_error();
    }
    // A failed write is remembered, not answered at once, so that the child's output is still
    // drained and the child waited for. Closing in_write afterwards is what shows the child the
    // end of its input.
    std::optional<Error> write_failure;
    if (input) {
        auto written = os::output::write_all(in_write, *input);
        if (written.is_error())
            write_failure = written.release_error();
        ::close(in_write);
    }
    // Held as a result without TRY for the same reason: the read ends must be closed and the child
    // reaped even when collecting failed.
    auto collected = collect(out_read, err_read);
    ::close(out_read);
    ::close(err_read);
    auto status = TRY(os::process::wait(child.value()));
    // When several steps failed, a failed wait is answered first, then the write failure, then the
    // collecting one.
    if (write_failure)
        return *write_failure;
    auto [out, err] = TRY(std::move(collected));
    return ChildRun { status, std::move(out), std::move(err) };
}

Result<double> cold_mode(evaluator::Evaluator& evaluator, std::string const& mode, std::string_view fence_line, document::Example const& example, Value const& expected, uint64_t calls)
{
    if (calls != 1)
        return Error(msg::one_call_per_process(mode));
    std::optional<std::string> input;
    if (mode == "stdin") {
        // The input is a single word of the fence line with a newline added: input=abc sends abc
        // and a line end.
        input = directive(fence_line, "input=");
        if (!input || input->empty())
            return Error(msg::stdin_benchmarks_need_input);
        input->push_back('\n');
    }
    // Looked up before the clock starts, so it does not count towards the time.
    auto program = TRY(own_executable());
    // The measured span runs from making the pipes to reaping the child, so it includes process
    // start, image decoding, evaluation and output.
    auto start = Clock::now();
    auto child = TRY(run_child(program, std::string(example.source), input));
    std::chrono::duration<double> elapsed = Clock::now() - start;
    // A child ended by a signal fails just as one with a nonzero status does, and its standard
    // error becomes the message.
    if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0)
        return Error(support::utf8::trimmed_lossy(child.error));
    if (auto fault = support::utf8::validate(child.output))
        return Error(fault->message());
    // This mode compares the output as text, with the newline that print_result adds after the
    // value.
    if (mode == "cold-text") {
        auto wanted = TRY(value::bel_text(expected));
        if (child.output != wanted + "\n")
            return Error(msg::stdout_mismatch(support::format::quoted(wanted), support::format::quoted(child.output)));
    } else {
        // The other modes read the output back and compare values, so an expected 3 matches the
        // output "3" with its newline whatever the exact spacing.
        auto value = TRY(document::read_one(evaluator, child.output));
        TRY(document::check_value(evaluator, value, expected, true));
    }
    return elapsed.count();
}

// The example's form and expected value as a document reads them. The
// splitter's bootstrap reader has no numbers (it reads 3 as a symbol); once
// the Bel reader is bound, both are read again from their text with it.
Result<std::pair<Value, Value>> example_values(
    evaluator::Evaluator& evaluator, std::string_view text, document::Examples const& split)
{
    // The caller must have checked that there is exactly one example and that it has an expected
    // value, since both are used here without a test.
    auto const& example = split.examples[0];
    if (!evaluator.has_bel_reader())
        return std::pair { example.form, *example.expected };
    // Offsets are found by subtracting pointers, which is valid only because the example's source
    // and the tail are views into this same [text].
    size_t form_end = static_cast<size_t>(example.source.data() - text.data()) + example.source.size();
    size_t expected_end = static_cast<size_t>(split.tail.data() - text.data());
    // The slice between the form and the tail holds the marker and then the expected value's text.
    std::string_view after = text.substr(form_end, expected_end - form_end);
    // Reading one form moves the bootstrap reader just past the marker. Its position then cuts the
    // slice, so only the expected value's text goes to the Bel reader.
    bootstrap_reader::Reader marker(after);
    marker.skip_trivia();
    TRY(marker.read_form());
    auto form = TRY(document::read_one(evaluator, example.source));
    auto expected = TRY(document::read_one(evaluator, after.substr(marker.position())));
    return std::pair { std::move(form), std::move(expected) };
}

} // namespace

Result<double> measure(evaluator::Evaluator& evaluator, std::string_view fence_line, std::string_view block_text)
{
    auto split = TRY(document::examples(block_text));
    // One example per block keeps a figure tied to a single expression.
    if (split.examples.size() != 1)
        return Error(msg::expected_one_expression_per_fence);
    auto const& example = split.examples[0];
    // Only an example with a result arrow has a value to check, and example_values relies on this
    // when it dereferences the expected value.
    if (example.arrow != document::Example::Equal)
        return Error(msg::expected_result_arrow);
    // Without directives a block is timed in eval mode with one call.
    std::string mode = directive(fence_line, "timing=").value_or("eval");
    auto calls_text = directive(fence_line, "calls=").value_or("1");
    // The count is capped at 4294967295. Zero is refused because time_calls divides by it.
    auto calls = parse_count(calls_text, UINT32_MAX);
    if (!calls || *calls == 0)
        return Error(msg::calls_must_be_positive);
    // Both values are read before the mode is looked at, so an unreadable example is reported
    // ahead of an unknown mode.
    auto [form, expected] = TRY(example_values(evaluator, block_text, split));
    if (mode == "eval")
        return eval_mode(evaluator, form, expected, *calls);
    if (mode == "format")
        return format_mode(evaluator, form, expected, *calls);
    if (mode == "closure")
        return closure_mode(evaluator, form, expected, *calls);
    if (mode == "read-one")
        return read_one_mode(evaluator, form, expected, *calls);
    if (mode == "repl-reader")
        return repl_reader_mode(evaluator, fence_line, form, expected, *calls);
    if (mode == "repl-submit")
        return repl_submit_mode(evaluator, fence_line, form, expected, *calls);
    // The cold modes also need the example itself, because the child is given its source text and
    // not the form read here.
    if (mode == "cold" || mode == "cold-text" || mode == "stdin")
        return cold_mode(evaluator, mode, fence_line, example, expected, *calls);
    return Error(msg::unknown_timing_mode(mode));
}

} // namespace vorl::cli
