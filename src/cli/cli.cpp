// Turning the router's answer into an action: a symbol names an action and
// is accepted only with the argument count that the action needs; the list
// (repl NAME) opens the REPL on a built-in document. Anything else is the
// router's fault and is reported as such.
#include "cli/cli.h"

#include "support/messages.h"
#include "value/bel_data.h"

#include <vector>

namespace vorl::cli {

Value cli_arguments(std::span<std::string const> arguments)
{
    std::vector<Value> strings;
    strings.reserve(arguments.size());
    for (auto const& argument : arguments)
        strings.push_back(value::text_value(argument));
    return value::list(std::move(strings));
}

namespace {

struct SymbolAction {
    std::string_view name;
    CliAction::Kind kind;
    std::size_t least;
    std::size_t most;
};

constexpr std::size_t ANY = static_cast<std::size_t>(-1);

constexpr SymbolAction SYMBOL_ACTIONS[] = {
    { "file", CliAction::Kind::File, 1, 1 },
    { "stdin", CliAction::Kind::Stdin, 0, 0 },
    { "read", CliAction::Kind::Read, 2, 2 },
    { "eval", CliAction::Kind::Eval, 1, ANY },
    { "eval-with", CliAction::Kind::EvalWith, 2, ANY },
    { "benchmark", CliAction::Kind::Benchmark, 2, 2 },
    { "usage", CliAction::Kind::Usage, 0, ANY },
};

} // namespace

Result<CliAction> cli_action_for(Value const& answer, std::size_t argument_count)
{
    if (answer.is_symbol()) {
        for (auto const& action : SYMBOL_ACTIONS) {
            if (answer.is_symbol(action.name) && argument_count >= action.least && argument_count <= action.most)
                return CliAction { action.kind, {} };
        }
        return Error(msg::invalid_action_for_arguments(answer.symbol_text()));
    }
    if (!answer.is_pair())
        return Error(msg::invalid_cli_action);
    auto const elements = TRY(value::proper_list(answer));
    if (elements.size() != 2 || !elements[0].is_symbol("repl"))
        return Error(msg::invalid_cli_repl_action);
    auto document = TRY(value::bel_text(elements[1]));
    return CliAction { CliAction::Kind::Repl, std::move(document) };
}

} // namespace vorl::cli
