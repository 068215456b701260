// The primitives through which Bel code reaches documents: load, which
// resolves a path against the running document and evaluates what it names,
// and vorl/repl-host. Documents and the REPL are higher layers: both run
// through the hooks the program installs on the evaluator.
#include "machine/primitives/primitives.h"
#include "support/messages.h"

#include "support/utf8.h"
#include "evaluator/evaluator.h"

namespace vorl::machine {

Result<Value> primitive_load(Evaluator& evaluator, std::span<Value const> arguments)
{
    std::vector<Value> characters = TRY(value::proper_list(arguments[0]));
    std::string path;
    for (auto const& character : characters) {
        if (!character.is_character())
            return Error(msg::load_expects_path_string);
        support::utf8::append(path, character.as_character());
    }
    if (!evaluator.context().document)
        return Error(msg::load_source(path, msg::no_document_to_load_from));
    auto source = TRY(evaluator.context().document->resolve(path, evaluator.context().current_source.ptr()));
    if (!evaluator.hooks().run_source)
        return Error(msg::load_source(path, msg::no_document_runner));
    TRY(evaluator.hooks().run_source(evaluator, std::move(source)));
    return Value();
}

Result<Value> primitive_repl_host(Evaluator& evaluator, std::span<Value const> arguments)
{
    if (!evaluator.hooks().repl_host)
        return Error(msg::repl_host_not_installed);
    return evaluator.hooks().repl_host(evaluator, arguments);
}

} // namespace vorl::machine
