// The primitives whose work belongs to modules that are not part of the
// interpreter core yet: loading documents, the REPL host operations and the
// source-site and fast-library families. Each is the one place where its
// module plugs in; until then each fails plainly, except vorl/fast-library,
// whose unknown shapes answer nil (the library then does the work itself).
#include "eval/base/primitives/primitives.h"

#include "eval/base/primitives/streams.h"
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

Result<Value> primitive_source(Evaluator&, std::span<Value const>)
{
    return Error("vorl/source is not available in this build");
}

Result<Value> primitive_fast_library(Evaluator& evaluator, std::span<Value const> arguments)
{
    if (arguments.size() == 2 && arguments[0].is_symbol("wait-input"))
        return fast_library_wait_input(evaluator, arguments[1]);
    return Value();
}

} // namespace vorl::eval::base
