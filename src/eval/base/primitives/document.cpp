// The primitives through which Bel code reaches documents: load, which
// resolves a path against the running document and evaluates what it names,
// and vorl/repl-host, whose operations live with the REPL host.
#include "eval/base/primitives/primitives.h"

#include "common/utf8.h"
#include "eval/evaluator.h"
#include "host/document_repl/host.h"

namespace vorl::eval::base {

Result<Value> primitive_load(Evaluator& evaluator, std::span<Value const> arguments)
{
    std::vector<Value> characters = TRY(proper_list(arguments[0]));
    std::string path;
    for (auto const& character : characters) {
        if (!character.is_character())
            return Error("load expects a path string");
        utf8::append(path, character.as_character());
    }
    if (!evaluator.document)
        return Error("load source " + path + ": no document to load from");
    auto source = TRY(evaluator.document->resolve(path, evaluator.current_source.ptr()));
    TRY(evaluator.evaluate_source(std::move(source)));
    return Value();
}

Result<Value> primitive_repl_host(Evaluator& evaluator, std::span<Value const> arguments)
{
    return document_repl::host(evaluator, arguments);
}

} // namespace vorl::eval::base
