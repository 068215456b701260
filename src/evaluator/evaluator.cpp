/*
 * Keeps the counters by which caches notice change, and judges the compiled library's state
 * against them. Each evaluator copies the installed hooks when constructed, so a later install
 * leaves existing ones unchanged.
 */
#include "evaluator/evaluator.h"
#include "support/messages.h"
#include "value/pair.h"

namespace vorl::evaluator {

namespace {

Hooks& installed_hooks()
{
    static Hooks hooks;
    return hooks;
}

} // namespace

void install_hooks(Hooks hooks)
{
    installed_hooks() = hooks;
}

Evaluator::Evaluator()
    : m_hooks(installed_hooks())
{
}
Evaluator::~Evaluator() = default;

std::unique_ptr<Evaluator> Evaluator::create_empty()
{
    return std::unique_ptr<Evaluator>(new Evaluator());
}

Result<Value> Evaluator::lookup_symbol(Scope const& scope, Name const& name)
{
    if (auto const* value = find_symbol(scope, name))
        return *value;
    return Error(msg::unbound_symbol(name.text()));
}

void Evaluator::note_pair_store(Pair const& pair)
{
    // Only a library pair breaks native stamps; any other store raises just the evaluator
    // generation.
    if (pair.is_library_cell())
        ++m_library_mutations;
    ++m_generation;
}

void Evaluator::bind_global(Ref<Name> name, Value value)
{
    // The insert itself raises the bindings generation, so native stamps lapse here too.
    m_globals.insert(std::move(name), std::move(value));
    ++m_generation;
}

bool Evaluator::compiler_active() const
{
    auto const* active = std::get_if<CompilerActive>(&m_compiler);
    return active && still_holds(active->stamp);
}

bool Evaluator::compiler_current() const
{
    // An attempt that failed at generation 7 stays current until a store or binding makes it 8.
    if (auto const* inactive = std::get_if<CompilerInactive>(&m_compiler))
        return inactive->attempt_generation == m_generation;
    if (auto const* active = std::get_if<CompilerActive>(&m_compiler))
        return active->attempt_generation == m_generation || still_holds(active->stamp);
    return false;
}

} // namespace vorl::evaluator
