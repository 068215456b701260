// The cache of library macro expansions behind vorl/fast-library, kept per
// call site while the library guard holds: (expansion MACRO FORM G S)
// answers (EXPANSION) for a site expanded before, (remember MACRO FORM
// EXPANSION G S) keeps one. A site qualifies when G is globe, the library
// binds the operator of FORM to MACRO, G still binds every definition the
// expander may reach as the library did, and no dynamic binding other than
// the ordinary ones is in effect.
#include "machine/primitives/fast_library.h"

#include "value/bel_data.h"
#include "value/pair.h"
#include "value/syntax.h"
#include "machine/step.h"
#include "evaluator/evaluator.h"
#include "evaluator/library.h"

#include <optional>

namespace vorl::machine {

namespace {

constexpr size_t EXPANSION_LIMIT = 1 << 14;
constexpr size_t OPERAND_COPY_LIMIT = 4096;

bool expansion_applies(Evaluator& evaluator, Value const& macro, Value const& form, Value const& environment, Value const& stack)
{
    if (!form.is_pair() || !form.car().is_symbol() || !macro.is_pair())
        return false;
    if (!evaluator.compiler_active()) {
        evaluator.library().expansions.clear();
        return false;
    }
    Value const* globe = marker_global(evaluator, Marker::globe);
    if (!globe || !value::identical(environment, *globe))
        return false;
    auto* guard = evaluator.library().macro_guard(evaluator.globals(), form.car().symbol_text(), macro);
    if (!guard)
        return false;
    if (!no_dynamic_bindings(evaluator, environment)) {
        Value const* smark = marker_global(evaluator, Marker::smark);
        if (!smark || !evaluator::library::ordinary_stack(stack, *smark))
            return false;
    }
    return guard->matches(evaluator.generation(), environment);
}

// A copy of the pairs of [tree] (atoms shared), or none past [budget] pairs.
std::optional<Value> copy_tree(Value const& tree, size_t& budget, unsigned depth)
{
    if (!tree.is_pair())
        return tree;
    if (depth > 256)
        return std::nullopt;
    ArgumentVector cars;
    Value const* rest = &tree;
    while (rest->is_pair()) {
        if (budget == 0)
            return std::nullopt;
        --budget;
        auto car = copy_tree(rest->car(), budget, depth + 1);
        if (!car)
            return std::nullopt;
        cars.push_back(std::move(*car));
        rest = &rest->cdr();
    }
    return Value::list(std::span<Value const>(cars), *rest);
}

} // namespace

Value fast_expansion(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& macro = arguments[0];
    Value const& form = arguments[1];
    if (!expansion_applies(evaluator, macro, form, arguments[2], arguments[3]))
        return Value();
    auto& expansions = evaluator.library().expansions;
    auto found = expansions.find(form.object());
    if (found == expansions.end() || !value::identical(found->second.macro, macro))
        return Value();
    uint32_t budget = OPERAND_COPY_LIMIT;
    if (!value::same_tree(form.cdr(), found->second.operands, &budget))
        return Value();
    return Value::pair(found->second.expansion, Value());
}

Value fast_remember(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& macro = arguments[0];
    Value const& form = arguments[1];
    if (!expansion_applies(evaluator, macro, form, arguments[3], arguments[4]))
        return Value();
    size_t budget = OPERAND_COPY_LIMIT;
    auto operands = copy_tree(form.cdr(), budget, 0);
    if (!operands)
        return Value();
    auto& expansions = evaluator.library().expansions;
    if (expansions.size() >= EXPANSION_LIMIT)
        expansions.clear();
    expansions.insert_or_assign(form.object(), evaluator::library::CachedExpansion {
        .form = form, .macro = macro, .operands = std::move(*operands), .expansion = arguments[2] });
    return value::truth(true);
}

} // namespace vorl::machine
