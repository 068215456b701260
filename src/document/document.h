// The literate document engine: runs a Markdown document block by block, or a
// Bel file form by form, in a given evaluator.
//
// The host does not parse Markdown. It hands every line to the Bel scanner
// vorl/document-line and acts on the blocks the scanner reports: code blocks
// are read and evaluated form by form, runtime blocks run on the host machine
// only, bootstrap blocks both ways, example blocks only in an example-mode
// load. What happens to one form (shown, quiet, judged) is Bel policy too:
// the hook vorl/evaluate-form.
#pragma once

#include "value/value.h"
#include "support/result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::evaluator {
class Evaluator;
}

namespace vorl::document {

// Receives the visible values of code forms: prints, ignores or collects them.
using ResultCallback = std::function<Result<void>(evaluator::Evaluator&, Value)>;

// Called after each form that a runtime or bootstrap block ran on the host
// machine. Such forms bind host globals, which stales native entries; the
// image builder re-arms its entries here.
using HostFormHook = std::function<void(evaluator::Evaluator&)>;

// The kind of a closed block, made from the scanner's fence descriptor.
struct BlockKind {
    enum class Type : uint8_t {
        Code,
        Runtime,
        Example,
    };
    Type type { Type::Code };
    std::optional<std::string> name;
    // Code blocks only: run each form on the host first, then as Bel.
    bool bootstrap { false };
};

// A block that the scanner reported closed: its kind, the line of its
// opening fence, and its text (the body lines joined, newlines kept).
struct ScannedBlock {
    BlockKind kind;
    uint64_t line { 0 };
    std::string text;
};
using BlockHandler = std::function<Result<void>(ScannedBlock const&)>;

// The lines of [text]: a line ends at a line feed, a carriage return just
// before it is dropped, and a final line feed does not start an empty line.
std::vector<std::string_view> split_lines(std::string_view text);

// Scans the Markdown [text] line by line with vorl/document-line and hands
// each block to [handler] as soon as it closes, before the next line is
// scanned; the first error ends the scan. A block left open fails with
// "N: unclosed Vorl block".
Result<void> scan_document(evaluator::Evaluator& evaluator, std::string_view text, BlockHandler const& handler);

// Runs a document: a path whose extension is exactly "bel" form by form, any
// other text as Markdown. Answers the value of the last code form, or the
// first error located as "PATH:LINE: MESSAGE" ("PATH: MESSAGE" for Bel files).
// [after_host_form], when given, follows each form of a runtime or bootstrap
// block.
Result<std::optional<Value>> run_source(evaluator::Evaluator& evaluator, std::string_view path, std::string_view text, ResultCallback const& callback,
    HostFormHook const& after_host_form = {});

// The same run that also evaluates and judges example blocks, handing their
// generated values to [callback]; the values of code forms are dropped.
Result<std::optional<Value>> load_example_document(evaluator::Evaluator& evaluator, std::string_view path, std::string_view text, ResultCallback const& callback);

// Reads [text] form by form (Bel reader when bound, else the bootstrap
// reader; sites from [first_line]) and evaluates each document form.
Result<std::optional<Value>> load_code(evaluator::Evaluator& evaluator, std::string_view text, uint64_t first_line, ResultCallback const& callback);

// Runs a runtime block (host machine only, no value) or a bootstrap code
// block (host machine, then as a document form).
Result<std::optional<Value>> execute_block(evaluator::Evaluator& evaluator, BlockKind const& kind, std::string_view text, uint64_t first_line, ResultCallback const& callback);

// The block kind of a fence descriptor; none for nil, the mark of a block
// left open. "invalid fence descriptor" for other shapes.
Result<std::optional<BlockKind>> block_kind(Value const& descriptor);

// The name of a descriptor's NAME element: nil or (t . CHARACTERS).
Result<std::optional<std::string>> fence_name(Value const& value);

// Evaluates one code form: through the hook vorl/evaluate-form when bound
// (values queued by nested example-mode loads go to [callback] first), else
// by document-output-p and evaluate_bel.
Result<Value> evaluate_document_form(evaluator::Evaluator& evaluator, Value form, ResultCallback const& callback);

// The answer of vorl/evaluate-form: a status symbol's name and its value.
struct Outcome {
    std::string status;
    Value value;
};

// Calls vorl/evaluate-form with the symbol [kind], [form] and [expectation]
// (nil, (equal X) or (different X)).
Result<Outcome> evaluate_form(evaluator::Evaluator& evaluator, std::string_view kind, Value form, Value expectation);

// Succeeds when [actual] equals (or, with expect_equal false, differs from)
// [expected]; otherwise fails with the text of vorl/expectation-error.
Result<void> check_value(evaluator::Evaluator& evaluator, Value actual, Value expected, bool expect_equal);

// Evaluates [form] as an example with that expectation; succeeds when the
// library answers checked.
Result<void> check_expectation(evaluator::Evaluator& evaluator, Value form, Value expected, bool expect_equal);

} // namespace vorl::document
