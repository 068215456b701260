// The primitives whose work belongs to modules that are not part of the
// interpreter core yet: loading documents and the REPL host operations. Each
// is the one place where its module plugs in; until then each fails plainly.
#include "eval/base/primitives/primitives.h"

#include "eval/evaluator.h"

namespace vorl::eval::base {

Result<Value> primitive_load(Evaluator&, std::span<Value const> arguments)
{
    std::vector<Value> characters = TRY(proper_list(arguments[0]));
    for (auto const& character : characters) {
        if (!character.is_character())
            return Error("load expects a path string");
    }
    return Error("load is not available in this build");
}

Result<Value> primitive_repl_host(Evaluator&, std::span<Value const>)
{
    return Error("vorl/repl-host is not available in this build");
}

} // namespace vorl::eval::base
