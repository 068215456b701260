// The primitive vorl/fast-library: small services the Bel-level evaluator and
// the library ask of the host. Every shape it does not serve answers nil,
// which its callers read as "do the work yourself".
//
// The four-argument form (F ARGS STACK ENV) is the guarded library call: the
// Bel-level evaluator offers the application of the Bel closure F to the host
// before interpreting it. The host runs its replacement of F only while the
// snapshot still describes the library: the compiled library is active with
// both stamps, no unusual dynamic binding is in effect and the environment
// still binds every definition the snapshot relies on. Otherwise, and when
// the replacement fails, the answer is nil and F is interpreted. A function
// argument is handed to the replacement as a host function: a recorded
// predicate, a core primitive, or a small Bel closure the host can run
// (host_callback.h).
#include "machine/primitives/primitives.h"

#include "machine/primitives/character_order.h"
#include "machine/primitives/host_callback.h"
#include "machine/primitives/template_constant.h"
#include "machine/primitives/unary_quotient.h"

#include "value/pair.h"
#include "value/parameters.h"
#include "machine/primitives/streams.h"
#include "machine/step.h"
#include "value/syntax.h"
#include "value/visit_marks.h"
#include "evaluator/accelerated.h"
#include "evaluator/evaluator.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace vorl::machine {

namespace {

// The globals these services consult on nearly every call, looked up by
// names made once per thread, whose hashes are never recomputed.
enum class Marker : uint8_t {
    smark,
    vmark,
    globe,
    printer_globe,
};

Value const* marker_global(Evaluator& evaluator, Marker marker)
{
    thread_local Ref<Name> const names[] = {
        Name::make("smark"),
        Name::make("vmark"),
        Name::make("globe"),
        Name::make("vorl/printer-globe"),
    };
    return evaluator.globals().find(*names[static_cast<size_t>(marker)]);
}

// Whether [environment] is one the snapshot describes for the library
// function [name].
bool environment_holds(Evaluator& evaluator, evaluator::accelerated::Row const& row, Value const& environment)
{
    Value const* printer_globe = marker_global(evaluator, Marker::printer_globe);
    if (printer_globe && value::identical(environment, *printer_globe))
        return true;
    Value const* globe = marker_global(evaluator, Marker::globe);
    if (!globe || !value::identical(environment, *globe))
        return false;
    // The reader functions the stream guard covers answer to it alone.
    bool streams = row.uses_as(evaluator::accelerated::reader) && row.stream;
    evaluator::library::LibraryGuard& guard = streams ? evaluator.library().stream_guard : evaluator.library().library_guard;
    return guard.matches(evaluator.generation(), environment);
}

Result<Value> guarded_call(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& function = arguments[0];
    Value const& call_arguments = arguments[1];
    Value const& stack = arguments[2];
    Value const& environment = arguments[3];

    evaluator::library::LibraryClosure const* recorded = evaluator.library().find(function);
    if (!recorded)
        return Value();
    // How the host serves it: the row of its name (a static of the list).
    auto const* row = evaluator::accelerated::find(recorded->name);
    if (!row)
        return Value();
    std::string_view name = row->name;
    // A copy: running the replacement may replace the snapshot.
    Value host = recorded->host;
    if (!evaluator.compiler_active())
        return Value();
    Value const* smark = marker_global(evaluator, Marker::smark);
    if (!smark || !evaluator.stack_index().ordinary(stack, *smark))
        return Value();
    if (!environment_holds(evaluator, *row, environment))
        return Value();

    // A replacement in the guarded call's own convention.
    if (row->uses_as(evaluator::accelerated::reader)) {
        ArgumentVector reader_arguments { Value::symbol(Name::make(name)), call_arguments, stack, environment };
        return evaluator.run_step(Step::applying(std::move(host), std::move(reader_arguments)), make_ref<Scope>());
    }

    ArgumentVector values = TRY(value::proper_list(call_arguments));
    if (size_t index = size_t(row->function_argument); row->function_argument >= 0 && index < values.size()) {
        if (auto predicate = evaluator.library().predicate(values[index]))
            values[index] = std::move(*predicate);
        else if (auto callback = host_callback(evaluator, values[index], environment))
            values[index] = std::move(*callback);
    }
    auto result = evaluator.run_step(Step::applying(std::move(host), std::move(values)), make_ref<Scope>());
    if (result.is_error())
        return Value();
    Value value = result.release_value();
    // A replacement under another name answers in the call's convention.
    if (row->host_name() != name)
        return value;
    return Value::pair(std::move(value), Value());
}

// Whether [count] is a finite proper list of t: vorl/printer-count-p.
bool printer_count(Value const& count)
{
    Value const* cell = &count;
    Value const* slow = &count;
    for (size_t steps = 1; cell->is_pair(); ++steps) {
        if (!cell->car().is_symbol("t"))
            return false;
        cell = &cell->cdr();
        if (steps % 2 == 0) {
            slow = &slow->cdr();
            if (cell->is_pair() && cell->object() == slow->object())
                return false;
        }
    }
    return cell->is_nil();
}

// Whether [part] is (SIGN N D), SIGN + or -, N and D counts, D not empty:
// vorl/printer-part-p.
bool printer_part(Value const& part)
{
    if (!part.is_pair() || !(part.car().is_symbol("+") || part.car().is_symbol("-")))
        return false;
    Value const& counts = part.cdr();
    if (!counts.is_pair() || !counts.cdr().is_pair() || !counts.cdr().cdr().is_nil())
        return false;
    Value const& denominator = counts.cdr().car();
    return !denominator.is_nil() && printer_count(counts.car()) && printer_count(denominator);
}

// Whether the pair [x] is a number as the printer sees one,
// (lit num REAL IMAGINARY): vorl/printer-number-p.
bool printer_number(Value const& x)
{
    if (!x.car().is_symbol("lit"))
        return false;
    Value const& rest = x.cdr();
    if (!rest.is_pair() || !rest.car().is_symbol("num"))
        return false;
    Value const& parts = rest.cdr();
    if (!parts.is_pair() || !parts.cdr().is_pair() || !parts.cdr().cdr().is_nil())
        return false;
    return printer_part(parts.car()) && printer_part(parts.cdr().car());
}

// The walk of vorl/printer-walk: depth first, car before cdr, into every
// pair but numbers, each pair entered once. Answers the list of the pairs
// reached more than once, in the order the walk first reached them. The
// visited set is a mark in each pair, so a deep or long value costs no hash
// table; the pairs reached twice are few and kept apart.
Value printer_shared(Value const& root)
{
    value::VisitMarks seen;
    std::vector<Value const*> reached;
    std::unordered_set<Pair const*> shared;
    std::vector<Value const*> todo { &root };
    while (!todo.empty()) {
        Value const* x = todo.back();
        todo.pop_back();
        if (!x->is_pair() || printer_number(*x))
            continue;
        Pair& pair = x->as_pair();
        if (!seen.mark(pair)) {
            shared.insert(&pair);
            continue;
        }
        reached.push_back(x);
        todo.push_back(&x->cdr());
        todo.push_back(&x->car());
    }
    std::vector<Value> in_order;
    if (!shared.empty()) {
        for (Value const* x : reached) {
            if (shared.contains(&x->as_pair()))
                in_order.push_back(*x);
        }
    }
    return Value::list(std::move(in_order));
}

// The Bel-level evaluator's shortcuts. Each answers what the evaluator's own
// definitions would compute, or nil to let them compute it. They serve only
// while the compiled library is active, so a run with VORL_AOT_DISABLE=1
// takes the definitions everywhere.

struct Symbols {
    Value dynamic_bindings { Value::symbol(Name::make("vorl/dynamic-bindings")) };
};

Symbols const& symbols()
{
    thread_local Symbols const names;
    return names;
}

// Walks of data that a cyclic list would make endless give up after this many
// pairs; the definitions then do the work (and loop as they would).
constexpr size_t WALK_LIMIT = 1 << 16;

// The cell find-binding answers for [name] in [environment].
Value environment_cell(Evaluator& evaluator, Value const& name, Value const& environment)
{
    if (auto cell = evaluator.public_cell(name, environment))
        return *cell;
    return value::binding_before_cycle(name, environment);
}

// Whether dyn has never bound a variable in [environment], so that lookup
// skips the stack.
bool no_dynamic_bindings(Evaluator& evaluator, Value const& environment)
{
    Value cell = environment_cell(evaluator, symbols().dynamic_bindings, environment);
    return cell.is_pair() && cell.cdr().is_pair() && cell.cdr().car().is_nil();
}

// Whether inwhere surely answers nil for a stack whose top expression is
// [expression]: it is no loc mark headed by [smark].
bool no_place_mark(Value const& expression, Value const& smark)
{
    if (!expression.is_pair())
        return true;
    Value const& head = expression.car();
    if (!value::identical(head, smark))
        return !head.is_pair(); // only a pair may be = to smark
    Value const& rest = expression.cdr();
    return !rest.is_pair() || !rest.car().is_symbol("loc");
}

bool literal_symbol(Value const& value)
{
    return value.is_nil() || value.is_symbol("t") || value.is_symbol("o") || value.is_symbol("apply")
        || value.is_symbol("nil");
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
            if (e.is_pair() && value::identical(e.car(), smark) && e.cdr().is_pair() && e.cdr().car().is_symbol("bind")) {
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
    Value const* rest = &form;
    for (size_t walked = 0; rest->is_pair(); ++walked) {
        if (walked == WALK_LIMIT || !rest->car().is_character())
            return false;
        rest = &rest->cdr();
    }
    return rest->is_nil();
}

// The value of [form] when the evaluator would find it without a call: a
// literal, a variable or a quotation; none declines.
std::optional<Value> simple_value(Evaluator& evaluator, Value const& form, Value const& stack, bool dynamic, Value const& lexical, Value const& environment)
{
    if (form.is_symbol()) {
        if (literal_symbol(form))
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

// (variable V A S G): the binding cell of the variable V evaluated for its
// value on the stack S.
Value fast_variable(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& name = arguments[0];
    Value const& stack = arguments[2];
    if (!name.is_symbol() || literal_symbol(name) || !evaluator.compiler_active())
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

// okenv: every element of [environment] is a pair.
bool environment_ok(Value const& environment)
{
    Value const* rest = &environment;
    for (size_t walked = 0; rest->is_pair(); ++walked) {
        if (walked == WALK_LIMIT || !rest->car().is_pair())
            return false;
        rest = &rest->cdr();
    }
    return rest->is_nil();
}

// (closure-ok ENV PARMS): t when okenv and okparms both accept.
Value fast_closure_ok(Evaluator& evaluator, std::span<Value const> arguments)
{
    if (!evaluator.compiler_active())
        return Value();
    Value const* vmark = marker_global(evaluator, Marker::vmark);
    if (!vmark || !environment_ok(arguments[0]) || !value::parameters_ok(arguments[1], *vmark))
        return Value();
    return value::truth(true);
}

// (bind PARMS ARGS ENV): the environment pass builds when PARMS are a plain
// list and ARGS fit them; nil declines.
Value fast_bind(Evaluator& evaluator, std::span<Value const> arguments)
{
    if (!evaluator.compiler_active())
        return Value();
    auto environment = value::plain_environment(arguments[0], arguments[1], arguments[2], value::PLAIN_BINDING_LIMIT);
    return environment ? Value::pair(std::move(*environment), Value()) : Value();
}

// Library macro expansions, cached per call site while the library guard
// holds: (expansion MACRO FORM G S) answers (EXPANSION) for a site expanded
// before, (remember MACRO FORM EXPANSION G S) keeps one. A site qualifies
// when G is globe, the library binds the operator of FORM to MACRO, G still
// binds every definition the expander may reach as the library did, and no
// dynamic binding other than the ordinary ones is in effect.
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

} // namespace

Result<Value> primitive_fast_library(Evaluator& evaluator, std::span<Value const> arguments)
{
    if (arguments.size() == 4 && arguments[0].is_pair())
        return guarded_call(evaluator, arguments);
    if (arguments.empty() || !arguments[0].is_symbol())
        return Value();
    Value const& operation = arguments[0];
    if (arguments.size() == 2) {
        if (operation.is_symbol("data-cell"))
            return value::truth(arguments[1].is_pair() && !arguments[1].as_pair().is_library_cell());
        if (operation.is_symbol("wait-input"))
            return fast_library_wait_input(evaluator, arguments[1]);
        if (operation.is_symbol("template-constant"))
            return fast_template_constant(arguments[1]);
        // (SHARED), the pairs the printer labels, while the accelerations are on.
        if (operation.is_symbol("printer-shared")) {
            if (!std::holds_alternative<evaluator::CompilerActive>(evaluator.compiler()))
                return Value();
            return Value::pair(printer_shared(arguments[1]), Value());
        }
    } else if (arguments.size() == 4) {
        if (operation.is_symbol("bind"))
            return fast_bind(evaluator, arguments.subspan(1));
        if (operation.is_symbol("character-order"))
            return fast_character_order(evaluator, marker_global(evaluator, Marker::globe), arguments.subspan(1));
        if (operation.is_symbol("unary-quotient"))
            return fast_unary_quotient(evaluator, arguments.subspan(1));
    } else if (arguments.size() == 5) {
        if (operation.is_symbol("variable"))
            return fast_variable(evaluator, arguments.subspan(1));
        if (operation.is_symbol("expansion"))
            return fast_expansion(evaluator, arguments.subspan(1));
        if (operation.is_symbol("operands"))
            return fast_operands(evaluator, arguments.subspan(1));
    } else if (arguments.size() == 6) {
        if (operation.is_symbol("remember"))
            return fast_remember(evaluator, arguments.subspan(1));
    } else if (arguments.size() == 3) {
        if (operation.is_symbol("closure-ok"))
            return fast_closure_ok(evaluator, arguments.subspan(1));
        if (operation.is_symbol("find-binding")) {
            if (auto cell = evaluator.public_cell(arguments[1], arguments[2]))
                return *cell;
            return value::binding_before_cycle(arguments[1], arguments[2]);
        }
        if (operation.is_symbol("matches-syntax")) {
            uint32_t budget = value::MATCH_BUDGET;
            return value::truth(value::matches_syntax(arguments[1], arguments[2], budget));
        }
    }
    return Value();
}

} // namespace vorl::machine
