#include "attach_check.h"
#include "value/syntax.h"

#include "compiled/attach.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"
#include "os/source.h"

#include <string>
#include <vector>

namespace vorl::attach_check {

using namespace compiled;

Result<void> check_image(std::span<uint8_t const> image, std::span<TableRow const> rows, std::span<RowText const> texts)
{
    auto startup = TRY(evaluator::Evaluator::decode_startup(TRY(os::source::Document::stdin_document()), image));
    std::vector<Value> literals;
    if (auto failure = attach_failure(*startup.evaluator, false, rows, texts, &literals))
        return Error(std::move(*failure));
    for (auto const& row : rows) {
        if (!row.attach_always)
            continue;
        for (auto const& site : row.literal_sites) {
            if (!value::structurally_equal(literals[site.slot], value::text_value(site.text)))
                return Error("row " + std::string(row.name) + ": literal path " + std::string(site.path)
                    + " does not land on \"" + std::string(site.text) + "\"");
        }
    }
    return {};
}

} // namespace vorl::attach_check
