#include "attach_check.h"

#include "eval/base/aot/attach.h"
#include "eval/bel_data.h"
#include "eval/evaluator.h"
#include "host/source.h"

#include <string>
#include <vector>

namespace vorl::attach_check {

using namespace eval::base::aot;

Result<void> check_image(std::span<uint8_t const> image, std::span<NativeRow const> rows, std::span<RowText const> texts)
{
    auto startup = TRY(eval::Evaluator::decode_startup(TRY(source::Document::stdin_document()), image));
    std::vector<Value> literals;
    if (auto failure = attach_failure(*startup.evaluator, false, rows, texts, &literals))
        return Error(std::move(*failure));
    for (auto const& row : rows) {
        if (!row.attach_always)
            continue;
        for (auto const& site : row.literal_sites) {
            if (!eval::structurally_equal(literals[site.slot], eval::text_value(site.text)))
                return Error("row " + std::string(row.name) + ": literal path " + std::string(site.path)
                    + " does not land on \"" + std::string(site.text) + "\"");
        }
    }
    return {};
}

} // namespace vorl::attach_check
