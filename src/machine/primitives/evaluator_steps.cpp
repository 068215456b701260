// The Bel-level evaluator's lookups served by vorl/fast-library: the value
// of a variable, the values of simple operand forms, and find-binding. Each
// answers what the evaluator's own definitions would compute, or nil to let
// them compute it. They serve only while the compiled library is active, so
// a run with VORL_AOT_DISABLE=1 takes the definitions everywhere.
#include "machine/primitives/fast_library.h"

#include "value/parameters.h"
#include "value/stack_marks.h"
#include "value/bel_data.h"
#include "value/pair.h"
#include "value/syntax.h"
#include "machine/step.h"
#include "evaluator/evaluator.h"

#include <optional>

namespace vorl::machine {

namespace {

struct Symbols {
    Value dynamic_bindings { Value::symbol(Name::make("vorl/dynamic-bindings")) };
};

Symbols const& symbols()
{
    thread_local Symbols const names;
    return names;
}

// The cell find-binding answers for [name] in [environment].
Value environment_cell(Evaluator& evaluator, Value const& name, Value const& environment)
{
    if (auto cell = evaluator.public_cell(name, environment))
        return *cell;
    return value::binding_before_cycle(name, environment);
}

} // namespace

// Whether dyn has never bound a variable in [environment], so that lookup
// skips the stack.
bool no_dynamic_bindings(Evaluator& evaluator, Value const& environment)
{
    Value cell = environment_cell(evaluator, symbols().dynamic_bindings, environment);
    return cell.is_pair() && cell.cdr().is_pair() && cell.cdr().car().is_nil();
}

namespace {

// Whether inwhere surely answers nil for a stack whose top expression is
// [expression]: it is no loc mark headed by [smark].
bool no_place_mark(Value const& expression, Value const& smark)
{
    if (!expression.is_pair())
        return true;
    Value const& head = expression.car();
    if (!value::stack_mark::is_mark(expression, smark))
        return !head.is_pair(); // only a pair may be = to smark
    Value const& rest = expression.cdr();
    return !rest.is_pair() || !value::stack_mark::names(rest.car(), value::stack_mark::Kind::loc);
}

// binding: the innermost dynamic binding cell of [name] on [stack], nil when
// there is none; none declines.
std::optional<Value> dynamic_cell(Value const& name, Value const& stack, Value const& smark)
{
    Value const* rest = &stack;
    for (size_t walked = 0; rest->is_pair(); ++walked) {
        Value const& entry = rest->car();
        if (walked == WALK_LIMIT || !entry.is_list())
            return std::nullopt;
        if (entry.is_pair()) {
            Value const& e = entry.car();
            if (value::stack_mark::is_mark(e, smark) && e.cdr().is_pair() && value::stack_mark::names(e.cdr().car(), value::stack_mark::Kind::bind)) {
                Value const& more = e.cdr().cdr();
                if (!more.is_list())
                    return std::nullopt;
                if (more.is_pair() && more.car().is_true()) {
                    Value const& cell = more.car();
                    if (!cell.is_list())
                        return std::nullopt;
                    if (value::identical(cell.car(), name))
                        return cell;
                }
            }
        }
        rest = &rest->cdr();
    }
    if (!rest->is_nil())
        return std::nullopt;
    return Value();
}

// The cell lookup answers for the variable [name] on [stack] (searched only
// when [dynamic]), in the lexical environment [lexical] and the global one
// [environment]; nil declines.
Value variable_cell(Evaluator& evaluator, Value const& name, Value const& stack, bool dynamic, Value const& lexical, Value const& environment)
{
    if (dynamic) {
        Value const* smark = marker_global(evaluator, Marker::smark);
        if (!smark)
            return Value();
        auto cell = dynamic_cell(name, stack, *smark);
        if (!cell)
            return Value();
        if (cell->is_true())
            return *cell;
    }
    Value const* rest = &lexical;
    for (size_t walked = 0; rest->is_pair(); ++walked) {
        if (walked == WALK_LIMIT)
            return Value();
        Value const& entry = rest->car();
        if (entry.is_pair()) {
            if (value::identical(entry.car(), name))
                return entry;
        } else if (!entry.is_nil()) {
            return Value(); // car of an atom: the definition fails
        }
        rest = &rest->cdr();
    }
    if (!rest->is_nil())
        return Value();
    return environment_cell(evaluator, name, environment);
}

// Whether [form] is a string: a proper list of characters.
bool string_form(Value const& form)
{
    return every_element(form, [](Value const& element) { return element.is_character(); });
}

// The value of [form] when the evaluator would find it without a call: a
// literal, a variable or a quotation; none declines.
std::optional<Value> simple_value(Evaluator& evaluator, Value const& form, Value const& stack, bool dynamic, Value const& lexical, Value const& environment)
{
    if (form.is_symbol()) {
        if (!value::variable_symbol(form))
            return form;
        Value cell = variable_cell(evaluator, form, stack, dynamic, lexical, environment);
        if (cell.is_nil())
            return std::nullopt;
        return cell.cdr();
    }
    if (form.is_nil() || form.is_character() || form.is_stream())
        return form;
    if (!form.is_pair())
        return std::nullopt;
    Value const& head = form.car();
    if (head.is_symbol("lit"))
        return form;
    if (head.is_symbol("quote")) {
        Value const& rest = form.cdr();
        if (rest.is_pair() && rest.cdr().is_nil())
            return rest.car();
        return std::nullopt;
    }
    if (head.is_character() && string_form(form))
        return form;
    return std::nullopt;
}

} // namespace

// (variable V A S G): the binding cell of the variable V evaluated for its
// value on the stack S.
Value fast_variable(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& name = arguments[0];
    Value const& stack = arguments[2];
    if (!value::variable_symbol(name) || !evaluator.compiler_active())
        return Value();
    Value const* smark = marker_global(evaluator, Marker::smark);
    if (!smark || !stack.is_list() || (stack.is_pair() && !stack.car().is_list()))
        return Value();
    if (stack.is_pair() && stack.car().is_pair() && !no_place_mark(stack.car().car(), *smark))
        return Value();
    bool dynamic = !no_dynamic_bindings(evaluator, arguments[3]);
    return variable_cell(evaluator, name, stack, dynamic, arguments[1], arguments[3]);
}

// (operands ES A S G): (VALUES), the values of the operand forms ES when each
// is a literal, a variable or a quotation, evaluated left to right with the
// forms after it on the stack S.
Value fast_operands(Evaluator& evaluator, std::span<Value const> arguments)
{
    if (!evaluator.compiler_active())
        return Value();
    Value const* smark = marker_global(evaluator, Marker::smark);
    if (!smark)
        return Value();
    Value const& stack = arguments[2];
    Value const& environment = arguments[3];
    bool dynamic = !no_dynamic_bindings(evaluator, environment);
    ArgumentVector values;
    Value const* rest = &arguments[0];
    for (size_t walked = 0; rest->is_pair(); ++walked) {
        if (walked == WALK_LIMIT)
            return Value();
        Value const& next = rest->cdr();
        if (next.is_pair() && !no_place_mark(next.car(), *smark))
            return Value();
        auto value = simple_value(evaluator, rest->car(), stack, dynamic, arguments[1], environment);
        if (!value)
            return Value();
        values.push_back(std::move(*value));
        rest = &next;
    }
    if (!rest->is_nil())
        return Value();
    return Value::pair(Value::list(std::span<Value const>(values)), Value());
}

// (find-binding NAME ENV): the cell of NAME in the environment ENV.
Value fast_find_binding(Evaluator& evaluator, std::span<Value const> arguments)
{
    return environment_cell(evaluator, arguments[0], arguments[1]);
}

} // namespace vorl::machine
