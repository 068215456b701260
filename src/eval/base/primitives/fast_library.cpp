// The primitive vorl/fast-library: small services the Bel-level evaluator and
// the library ask of the host. Every shape it does not serve answers nil,
// which its callers read as "do the work yourself"; so does the guarded
// library call until the compiled library can take such calls.
#include "eval/base/primitives/primitives.h"

#include "bootstrap/pair.h"
#include "eval/base/primitives/streams.h"
#include "eval/base/syntax.h"
#include "eval/evaluator.h"

namespace vorl::eval::base {

Result<Value> primitive_fast_library(Evaluator& evaluator, std::span<Value const> arguments)
{
    if (arguments.empty() || !arguments[0].is_symbol())
        return Value();
    Value const& operation = arguments[0];
    if (arguments.size() == 2) {
        if (operation.is_symbol("data-cell"))
            return truth(arguments[1].is_pair() && !arguments[1].as_pair().is_library_cell());
        if (operation.is_symbol("wait-input"))
            return fast_library_wait_input(evaluator, arguments[1]);
    } else if (arguments.size() == 3) {
        if (operation.is_symbol("find-binding")) {
            if (auto cell = evaluator.public_cell(arguments[1], arguments[2]))
                return *cell;
            return binding_before_cycle(arguments[1], arguments[2]);
        }
        if (operation.is_symbol("matches-syntax")) {
            uint32_t budget = MATCH_BUDGET;
            return truth(matches_syntax(arguments[1], arguments[2], budget));
        }
    }
    return Value();
}

} // namespace vorl::eval::base
