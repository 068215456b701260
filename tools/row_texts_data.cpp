// row_texts over the rows of a generated row_texts.inc: the one that
// the image builder writes from the built library, or the builder's own stub,
// which has none. The include directory of the target picks which.
#include "compiled/table.h"

#include <iterator>

namespace vorl::compiled {

namespace {

// The last, empty row only keeps the array from being empty.
RowText const TEXTS[] = {
#include "row_texts.inc"
    {},
};

} // namespace

std::span<RowText const> row_texts()
{
    return std::span<RowText const>(TEXTS, std::size(TEXTS) - 1);
}

} // namespace vorl::compiled
