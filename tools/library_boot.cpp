// The boot road of the library. Files under library/boot/ are read without a
// source, so their pairs carry sites without line or source; the built-in
// documents run with their own source current, as a load runs them.
#include "library_boot.h"

#include "evaluator/global_bindings.h"

#include "value/name.h"
#include "bootstrap_reader/reader.h"
#include "document/document.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"
#include "value/primitive.h"
#include "os/source.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <vector>

namespace vorl::library_boot {

namespace {

// Binary mode keeps the bytes as they are on disk. Failure to open is the error reported here; an
// empty file gives an empty string.
Result<std::string> read_file(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A form with the line it starts on, kept because the forms run only after the whole text has been
// read, when the reader has moved on.
struct BootForm {
    Value form;
    uint64_t line;
};

Error located(std::string_view name, uint64_t line, Error const& error)
{
    return Error(std::string(name) + ":" + std::to_string(line) + ": " + error.message);
}

} // namespace

// The list is a temporary that lives until the loop ends, so its names and values can be moved
// into the globals.
void seed(evaluator::Evaluator& evaluator, bool repl_host)
{
    for (auto& [name, value] : evaluator::seed_bindings(repl_host))
        evaluator.globals().insert(std::move(name), std::move(value));
}

// Works in two phases: the whole text is read first, then the forms run in text order. A syntax
// error anywhere therefore returns before any form has run, while a run error leaves the effects
// of the earlier forms in the evaluator.
Result<void> run_boot_forms(evaluator::Evaluator& evaluator, std::string_view name, std::string_view text, Mode mode,
    std::function<Result<void>(evaluator::Evaluator&)> const& before_bel, RefPtr<os::source::Source> source)
{
    std::vector<BootForm> forms;
    bootstrap_reader::Reader reader(text);
    reader.set_source(std::move(source));
    while (true) {
        // Skipped before the line is taken, so that the line is the form's own and trailing trivia
        // ends the loop instead of being read as a form.
        reader.skip_trivia();
        if (reader.at_end())
            break;
        uint64_t line = reader.line();
        auto form = reader.read_form();
        // Reports the line the reader has reached, which for a form over several lines can be
        // later than its first line.
        if (form.is_error())
            return located(name, reader.line(), form.error());
        forms.push_back({ form.release_value(), line });
    }
    // The two tests overlap on purpose: Host passes only this one, Bel only the next, and Twins
    // both.
    if (mode != Mode::Bel) {
        for (auto const& form : forms) {
            auto value = evaluator.runtime_form(form.form);
            if (value.is_error())
                return located(name, form.line, value.error());
        }
    }
    if (mode != Mode::Host) {
        // Called once, after every host form of a Twins file, so the hook sees what those forms
        // defined.
        if (before_bel)
            TRY(before_bel(evaluator));
        for (auto const& form : forms) {
            auto value = evaluator.evaluate_bel(form.form);
            if (value.is_error())
                return located(name, form.line, value.error());
        }
    }
    return {};
}

Result<void> boot_kernel(evaluator::Evaluator& evaluator, std::string const& boot_directory, Arming const& arming, bool with_documents)
{
    // A built-in step reads the built-in source of that name, whose forms
    // carry its sites; the others read files of the boot directory.
    struct Step {
        char const* file;
        Mode mode;
        bool built_in;
    };
    // The order matters, since each step runs in the evaluator the earlier ones left. base.bel and
    // core.bel appear twice, first on the host and later as Bel, and the first failing step ends
    // the boot.
    static constexpr Step steps[] = {
        { "host.bel", Mode::Host, false },
        { "base.bel", Mode::Host, true },
        { "core.bel", Mode::Host, false },
        { "evaluator.bel", Mode::Host, false },
        { "bootstrap-assignment.bel", Mode::Bel, true },
        { "base.bel", Mode::Bel, true },
        { "core.bel", Mode::Bel, false },
        { "document.bel", Mode::Twins, false },
    };
    for (auto const& step : steps) {
        if (step.built_in) {
            auto source = TRY(os::source::Source::bundled(step.file));
            auto text = TRY(source->read());
            TRY(run_boot_forms(evaluator, step.file, text.view(), step.mode, arming.attach, source));
            continue;
        }
        std::string path = boot_directory + "/" + step.file;
        auto text = TRY(read_file(path));
        TRY(run_boot_forms(evaluator, path, text, step.mode, arming.attach));
    }
    if (!with_documents)
        return {};

    std::vector<std::string> documents;
    if (DIR* directory = opendir(boot_directory.c_str())) {
        while (auto* entry = readdir(directory)) {
            std::string name = entry->d_name;
            // The suffix has 8 characters, so "a.vorl.md" with 9 is taken and a bare ".vorl.md" is
            // not.
            if (name.size() > 8 && name.ends_with(".vorl.md"))
                documents.push_back(name);
        }
        closedir(directory);
    }
    // readdir promises no order. Sorting compares characters, so "10.vorl.md" runs before
    // "2.vorl.md".
    std::sort(documents.begin(), documents.end());
    for (auto const& name : documents) {
        std::string path = boot_directory + "/" + name;
        auto text = TRY(read_file(path));
        if (arming.attach)
            TRY(arming.attach(evaluator));
        TRY(document::run_source(evaluator, path, text, [](evaluator::Evaluator&, Value) -> Result<void> { return {}; }, arming.after_host_form));
    }
    return {};
}

Result<void> run_bundled(evaluator::Evaluator& evaluator, std::string_view name, document::HostFormHook const& after_host_form)
{
    auto source = TRY(os::source::Source::bundled(name));
    auto text = TRY(source->read());
    // The callback must return a Value, so it gives nil, which is dropped; only an error is passed
    // on below.
    auto result = evaluator.in_document(source, [&](evaluator::Evaluator& evaluator) -> Result<Value> {
        TRY(document::run_source(evaluator, name, text.view(), [](evaluator::Evaluator&, Value) -> Result<void> { return {}; }, after_host_form));
        return Value::nil();
    });
    if (result.is_error())
        return result.release_error();
    return {};
}

} // namespace vorl::library_boot
