/*
 * Construction, symbol lookup and two write hooks that advance generation, the counter that
 * public_cells and compiler_current compare to spot stale work.
 */
#include "eval/evaluator.h"
#include "bootstrap/pair.h"

namespace vorl::eval {

Evaluator::Evaluator() = default;
Evaluator::~Evaluator() = default;

std::unique_ptr<Evaluator> Evaluator::create_empty()
{
    return std::unique_ptr<Evaluator>(new Evaluator());
}

Result<Value> Evaluator::lookup_symbol(Scope const& scope, Name const& name)
{
    if (auto const* value = find_symbol(scope, name))
        return *value;
    return Error("unbound symbol: " + std::string(name.text()));
}

void Evaluator::note_pair_store(Pair const& pair)
{
    // A library cell also moves library_mutations, which keeps evaluate_source from re-attaching
    // the compiled library after a load that changed one.
    if (pair.is_library_cell())
        ++library_mutations;
    ++generation;
}

void Evaluator::bind_global(Ref<Name> name, Value value)
{
    globals.insert(std::move(name), std::move(value));
    ++generation;
}

} // namespace vorl::eval
