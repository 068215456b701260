// Resolving primitive designators through the association list bound to the
// host global bootstrap-primitives. Symbol designators are cached by name for
// one evaluator generation; since every xar, xdr and vorl-bind raises that
// generation, a changed list or binding is noticed at the next resolution.
#include "value/bel_data.h"
#include "evaluator/evaluator.h"

namespace vorl::evaluator {

namespace {

// The value bootstrap-primitives associates with [designator]; a cyclic list
// associates nothing more after its cycle closes.
std::optional<Value> search_primitives(Evaluator& evaluator, Value const& designator)
{
    Value const* list = evaluator.globals().find("bootstrap-primitives");
    if (!list)
        return std::nullopt;
    std::optional<Value> found;
    value::walk_spine(*list, [&](Pair const& cell) {
        Value const& entry = cell.car();
        if (entry.is_pair() && value::identical(entry.car(), designator))
            found = entry.cdr();
        return !found;
    });
    return found;
}

} // namespace

std::optional<Value> Evaluator::resolve_primitive(Name const& name)
{
    if (m_primitive_cache.generation != m_generation) {
        m_primitive_cache.map.clear();
        m_primitive_cache.generation = m_generation;
    }
    auto cached = m_primitive_cache.map.find(name);
    if (cached != m_primitive_cache.map.end())
        return cached->second;
    auto found = search_primitives(*this, Value::symbol(Ref<Name>(const_cast<Name&>(name))));
    if (found)
        m_primitive_cache.map.emplace(Ref<Name>(const_cast<Name&>(name)), *found);
    return found;
}

std::optional<Value> Evaluator::resolve_primitive(Value const& designator)
{
    if (designator.is_symbol())
        return resolve_primitive(designator.as_name());
    return search_primitives(*this, designator);
}

} // namespace vorl::evaluator
