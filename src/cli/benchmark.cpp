// The benchmark run: one evaluator for the whole file. The document runs
// once silently (its code defines what the blocks time), then the document is
// scanned again and every example block is measured in document order, its
// line printed as soon as it is known, so a later failure keeps the earlier
// figures on the screen.
#include "cli/benchmark.h"
#include "compiled/activation.h"
#include "support/messages.h"

#include "support/embedded.h"
#include "evaluator/images.h"
#include "document/document.h"
#include "compiled/attach.h"
#include "evaluator/evaluator.h"
#include "os/output.h"
#include "os/source.h"

#include <cinttypes>
#include <cstdio>
#include <set>
#include <vector>

namespace vorl::cli {

namespace {

std::string output_line(std::string const& name, double seconds)
{
    char figure[64];
    std::snprintf(figure, sizeof figure, "%.9f", seconds);
    return name + " " + figure + "\n";
}

} // namespace

Result<void> run_benchmark(std::string const& path)
{
    auto text_value = TRY(os::source::Source::file(path)->read());
    std::string_view text = text_value;
    auto lines = document::split_lines(text);
    auto document = TRY(os::source::Document::file(path));
    auto image = TRY(evaluator::built_in_image(support::embedded::LIBRARY_IMAGE));
    auto evaluator = TRY(compiled::restore_library(std::move(document), image));
    // Without native entries the library data is still protected, so that
    // the plans' guards can tell when a benchmark changes the library.
    compiled::activate_protection(*evaluator);
    TRY(document::run_source(*evaluator, path, text, [](evaluator::Evaluator&, Value) -> Result<void> { return {}; }));

    std::set<std::string> seen;
    size_t measured = 0;
    TRY(document::scan_document(*evaluator, text, [&](document::ScannedBlock const& block) -> Result<void> {
        if (block.kind.type != document::BlockKind::Type::Example)
            return {};
        auto where = path + ":" + std::to_string(block.line);
        if (!block.kind.name)
            return Error(where + ": " + msg::benchmark_needs_id);
        auto const& name = *block.kind.name;
        if (!seen.insert(name).second)
            return Error(where + ": " + msg::duplicate_benchmark_id(name));
        std::string_view fence = block.line >= 1 && block.line <= lines.size() ? lines[block.line - 1] : std::string_view();
        auto seconds = measure(*evaluator, fence, block.text);
        if (seconds.is_error())
            return Error(where + " [" + name + "]: " + seconds.error().message);
        ++measured;
        return os::output::print(os::output::Target::StandardOutput, output_line(name, seconds.value()));
    }));
    if (measured == 0)
        return Error(path + ": " + msg::no_benchmark_examples);
    return {};
}

} // namespace vorl::cli
