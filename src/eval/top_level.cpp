// Top-level evaluation: how the rest of the program runs Bel. Every entry
// starts a fresh host machine in an empty scope at depth 0, and finds the Bel
// globals it needs by name in the host global table at every call, so a
// library that rebinds a hook is followed from the next call on.
//
// The Bel-level evaluator of the image (bootstrap-evaluator) does all of Bel;
// the host only prefixes its failures once with "Bel evaluator: ".
#include "eval/evaluator.h"

#include "bootstrap/pair.h"
#include "eval/base/step.h"
#include "eval/bel_data.h"

#include <unordered_set>

namespace vorl::eval {

namespace {

Result<Value> run(Evaluator& evaluator, base::Step step)
{
    return evaluator.run_step(std::move(step), make_ref<Scope>());
}

Value const* global(Evaluator const& evaluator, std::string_view name)
{
    return evaluator.globals.find(name);
}

} // namespace

Result<Value> Evaluator::evaluate_bel(Value form)
{
    // FIXME: plans of the public plan compiler are tried here once it exists.
    auto const* evaluator = global(*this, "bootstrap-evaluator");
    if (!evaluator)
        return Error("bundled Bel evaluator was not installed");
    base::ArgumentVector arguments;
    arguments.push_back(std::move(form));
    auto result = run(*this, base::Step::applying(*evaluator, std::move(arguments)));
    if (result.is_error())
        return Error("Bel evaluator: " + result.error().message);
    return result;
}

Result<bool> Evaluator::values_equal(Value a, Value b)
{
    auto const* equal = global(*this, "=");
    if (!equal)
        return structurally_equal(a, b);
    std::vector<Value> arguments;
    arguments.push_back(std::move(a));
    arguments.push_back(std::move(b));
    auto answer = TRY(run(*this, base::Step::applying(*equal, std::move(arguments))));
    return answer.is_true();
}

bool Evaluator::has_bel_reader() const
{
    return global(*this, "vorl/reader-form") != nullptr;
}

Result<bool> Evaluator::document_output(Value form)
{
    auto const* policy = global(*this, "document-output-p");
    if (!policy)
        return Error("bundled Bel output policy was not installed");
    std::vector<Value> arguments;
    arguments.push_back(std::move(form));
    auto answer = TRY(run(*this, base::Step::applying(*policy, std::move(arguments))));
    return answer.is_true();
}

std::optional<Value> Evaluator::public_cell(Value const& name, Value const& environment)
{
    if (!name.is_symbol())
        return std::nullopt;
    auto const* globe = global(*this, "globe");
    if (!globe || !identical(*globe, environment))
        return std::nullopt;
    if (!public_cells || public_cells->generation != generation) {
        // Rebuild: the first entry of a name wins; a cyclic or malformed list
        // stores nothing, so every call retries until the list is well formed.
        std::unordered_map<std::string, Value> index;
        std::unordered_set<Pair const*> visited;
        Value spine = environment;
        while (!spine.is_nil()) {
            if (!spine.is_pair())
                return std::nullopt;
            Pair const& cell = spine.as_pair();
            if (!visited.insert(&cell).second)
                return std::nullopt;
            Value const& entry = cell.car();
            if (entry.is_pair()) {
                Value const& key = entry.as_pair().car();
                if (key.is_symbol())
                    index.try_emplace(std::string(key.symbol_text()), entry);
            } else if (!entry.is_nil()) {
                return std::nullopt;
            }
            spine = cell.cdr();
        }
        public_cells = PublicCells { std::move(index), generation };
    }
    auto found = public_cells->index.find(std::string(name.symbol_text()));
    if (found == public_cells->index.end())
        return std::nullopt;
    return found->second;
}

RefPtr<source::Source> Evaluator::source() const
{
    if (current_source)
        return current_source;
    if (document && !document->stack().empty())
        return document->stack().back();
    return nullptr;
}

Result<Value> Evaluator::in_document(Ref<source::Source> source, std::function<Result<Value>(Evaluator&)> const& operation)
{
    if (document)
        document->push(source);
    RefPtr<source::Source> previous = std::move(current_source);
    current_source = source;
    auto result = operation(*this);
    current_source = std::move(previous);
    if (document)
        document->pop();
    return result;
}

} // namespace vorl::eval
