/*
 * Turns a small Bel closure into a host closure that a library replacement can call directly, or
 * answers none so that the argument stays as it was. The closure's ENV becomes a host scope, its
 * names and the parameters are registered as locals, and then the body is rewritten: locals stay
 * symbols, constants and globals become quoted values, and calls are allowed to a few core
 * primitives alone. Globals are read once, during the rewriting, so a callback keeps the values of
 * that moment; guarded_call makes a new one for each call it serves. One unsupported subexpression
 * declines the whole closure.
 */
#include "machine/primitives/host_callback.h"

#include "evaluator/closure.h"
#include "evaluator/evaluator.h"
#include "evaluator/program.h"
#include "value/bel_data.h"
#include "value/pair.h"
#include "value/parameters.h"
#include "value/syntax.h"

#include <string_view>
#include <vector>

namespace vorl::machine {

namespace {

// Bounds on what is looked at: nodes of the body, entries of ENV.
constexpr size_t NODE_BUDGET = 256;
// special_form also gives up its search of the forms list after this many cells.
constexpr size_t ENVIRONMENT_LIMIT = 64;

bool named(Value const& value, std::initializer_list<std::string_view> names)
{
    if (!value.is_symbol())
        return false;
    for (auto name : names) {
        if (value.is_symbol(name))
            return true;
    }
    return false;
}

// Symbols that evaluate to themselves.
bool literal_symbol(Value const& symbol) { return named(symbol, { "t", "o", "apply" }); }

// Variables whose value may come from elsewhere than ENV, the parameters or
// the environment: bound dynamically on an ordinary stack, or built in.
bool special_variable(Value const& symbol) { return named(symbol, { "err", "ins", "outs", "lock", "scope", "globe" }); }

// The step bound ends the walk of a circular list of characters. A string too long for it is then
// taken for a call whose head is no symbol, and declines.
bool is_string(Value const& value)
{
    Value const* cell = &value;
    for (size_t steps = 0; cell->is_pair(); cell = &cell->cdr(), ++steps) {
        if (!cell->car().is_character() || steps > NODE_BUDGET)
            return false;
    }
    return cell->is_nil();
}

// The primitives a body may call, with their greatest number of arguments.
struct CorePrimitive {
    std::string_view name;
    value::Primitive primitive;
    size_t arguments;
};

// The names are matched against NAME in the global's value (lit prim NAME), not against the symbol
// the body calls, so a global of another name bound to (lit prim car) is served as car.
constexpr CorePrimitive CORE[] = {
    { "id", value::Primitive::id, 2 }, { "join", value::Primitive::join, 2 }, { "car", value::Primitive::car, 1 },
    { "cdr", value::Primitive::cdr, 1 }, { "type", value::Primitive::type, 1 },
};

// Rewrites one closure body. The locals must all be added before expression runs, since a symbol
// not among them is looked up as a global and frozen to its present value. The environment is held
// by reference and must outlive the object.
class Translation {
public:
    Translation(Evaluator& evaluator, Value const& environment)
        : m_evaluator(evaluator)
        , m_environment(environment)
    {
    }

    void add_local(Value const& symbol) { m_locals.push_back(symbol); }

    bool is_local(Value const& symbol) const
    {
        for (auto const& local : m_locals) {
            if (value::identical(local, symbol))
                return true;
        }
        return false;
    }

    // The host form of the Bel expression [e], or none.
    std::optional<Value> expression(Value const& e)
    {
        // One budget is shared by the whole recursion, which also bounds its depth. (id (car x)
        // 'a) spends 4: the outer call, (car x), x and the quotation.
        if (m_budget-- == 0)
            return std::nullopt;
        if (e.is_nil())
            return Value();
        if (e.is_symbol()) {
            if (literal_symbol(e))
                return quoted(e);
            // Tested before the locals, so a body naming err or globe declines even where ENV
            // binds that name.
            if (special_variable(e))
                return std::nullopt;
            if (is_local(e))
                return e;
            auto cell = global_cell(e);
            if (!cell)
                return std::nullopt;
            return quoted(cell->cdr());
        }
        if (e.is_character() || e.is_stream())
            return quoted(e);
        if (!e.is_pair())
            return std::nullopt;
        // Both shapes are pairs that stand for themselves, so they must be caught before the pair
        // is read as a call.
        if (e.car().is_symbol("lit") || is_string(e))
            return quoted(e);
        std::vector<Value> operands;
        if (!proper_elements(e.cdr(), operands))
            return std::nullopt;
        Value const& head = e.car();
        // A local head declines because a parameter named car, say, would call its argument and
        // not the primitive.
        if (!head.is_symbol() || literal_symbol(head) || special_variable(head) || is_local(head))
            return std::nullopt;
        if (special_form(head)) {
            if (head.is_symbol("quote") && operands.size() == 1)
                return quoted(operands[0]);
            return std::nullopt;
        }
        auto primitive = core_primitive(head);
        // Too many operands decline, as in (car x y); fewer than the maximum are let through.
        if (!primitive || operands.size() > primitive->arguments)
            return std::nullopt;
        // The primitive itself is put at the head, so the host looks up no name: (id (car x) 'a)
        // becomes a call of id on a call of car on x and the quoted a.
        std::vector<Value> call { Value::primitive(primitive->primitive) };
        for (auto const& operand : operands) {
            auto translated = expression(operand);
            if (!translated)
                return std::nullopt;
            call.push_back(std::move(*translated));
        }
        return Value::list(std::move(call));
    }

private:
    // Builds (cdr (lit . VALUE)) with the primitive cdr at its head. The lit pair evaluates to
    // itself and cdr takes VALUE back out, so a value such as (a b) is never evaluated as a call.
    static Value quoted(Value const& value)
    {
        return Value::list({ Value::primitive(value::Primitive::cdr), Value::pair(value::symbol("lit"), value) });
    }

    bool proper_elements(Value const& list, std::vector<Value>& out) const
    {
        Value const* cell = &list;
        for (; cell->is_pair(); cell = &cell->cdr()) {
            // Stops a circular operand list, which would otherwise grow the vector without end.
            if (out.size() > NODE_BUDGET)
                return false;
            out.push_back(cell->car());
        }
        return cell->is_nil();
    }

    std::optional<Value> global_cell(Value const& symbol)
    {
        // A public cell that is no pair declines at once, without trying the environment walk
        // below.
        if (auto cell = m_evaluator.public_cell(symbol, m_environment))
            return cell->is_pair() ? cell : std::nullopt;
        Value cell = value::binding_before_cycle(symbol, m_environment);
        if (!cell.is_pair())
            return std::nullopt;
        return cell;
    }

    // Whether [head] names a special form of the Bel-level evaluator.
    bool special_form(Value const& head) const
    {
        thread_local Ref<Name> const forms_name = Name::make("forms");
        Value const* forms = m_evaluator.globals().find(*forms_name);
        // With forms unbound or too long to search, every head counts as a special form. The
        // caller then declines all but a one-operand quote, rather than risk taking a form for a
        // call.
        if (!forms)
            return true;
        size_t steps = 0;
        for (Value const* cell = forms; cell->is_pair(); cell = &cell->cdr()) {
            if (++steps > ENVIRONMENT_LIMIT)
                return true;
            Value const& entry = cell->car();
            if (entry.is_pair() && value::identical(entry.car(), head))
                return true;
        }
        return false;
    }

    // The core primitive the global [head] is bound to in the environment,
    // written (lit prim NAME) with bootstrap-primitives giving that primitive.
    std::optional<CorePrimitive> core_primitive(Value const& head)
    {
        auto cell = global_cell(head);
        if (!cell)
            return std::nullopt;
        Value const& function = cell->cdr();
        if (!function.is_pair() || !function.car().is_symbol("lit"))
            return std::nullopt;
        Value const& rest = function.cdr();
        if (!rest.is_pair() || !rest.car().is_symbol("prim") || !rest.cdr().is_pair() || !rest.cdr().cdr().is_nil())
            return std::nullopt;
        Value const& name = rest.cdr().car();
        for (auto const& core : CORE) {
            if (!name.is_symbol(core.name))
                continue;
            // The name alone is not enough: it must still resolve to the very primitive listed in
            // CORE, or the call declines.
            auto resolved = m_evaluator.resolve_primitive(name);
            if (!resolved || !resolved->is_primitive() || resolved->as_primitive() != core.primitive)
                return std::nullopt;
            return core;
        }
        return std::nullopt;
    }

    Evaluator& m_evaluator;
    Value const& m_environment;
    std::vector<Value> m_locals;
    size_t m_budget { NODE_BUDGET };
};

} // namespace

std::optional<Value> host_callback(Evaluator& evaluator, Value const& function, Value const& environment)
{
    // (lit clo ENV PARMS BODY)
    std::vector<Value> parts;
    Value const* cell = &function;
    // Stopping at six elements bounds the walk of a circular list and is enough to tell that there
    // are more than five.
    for (; cell->is_pair() && parts.size() < 6; cell = &cell->cdr())
        parts.push_back(cell->car());
    if (!cell->is_nil() || parts.size() != 5 || !parts[0].is_symbol("lit") || !parts[1].is_symbol("clo"))
        return std::nullopt;
    Value const& env = parts[2];
    Value const& params = parts[3];
    Value const& body = parts[4];

    Translation translation(evaluator, environment);
    auto scope = make_ref<evaluator::Scope>();
    size_t entries = 0;
    for (cell = &env; cell->is_pair(); cell = &cell->cdr()) {
        Value const& binding = cell->car();
        // Entries with repeated or non-symbol names count towards the limit too.
        if (!binding.is_pair() || ++entries > ENVIRONMENT_LIMIT)
            return std::nullopt;
        // The first binding of a name is the one a lookup finds.
        Value const& name = binding.car();
        // With ENV ((x . a) (x . b)), x is inserted as a and the second entry is skipped, so it
        // can't overwrite the first.
        if (name.is_symbol() && !translation.is_local(name)) {
            translation.add_local(name);
            scope->insert(Ref<Name>(name.as_name()), binding.cdr());
        }
    }
    if (!cell->is_nil())
        return std::nullopt;

    std::vector<Value> parameters;
    bool distinct = value::plain_variables(params, NODE_BUDGET, [&](Value const& name, bool) {
        if (special_variable(name))
            return false;
        // Only earlier parameters are compared, so a parameter may share a name with an ENV entry,
        // while (x x) declines.
        for (auto const& earlier : parameters) {
            if (value::identical(earlier, name))
                return false;
        }
        parameters.push_back(name);
        translation.add_local(name);
        return true;
    });
    if (!distinct)
        return std::nullopt;

    auto translated = translation.expression(body);
    if (!translated)
        return std::nullopt;
    // The program must be compiled before the next line moves the translated body into the
    // closure.
    auto program = evaluator::Program::compile(*translated, evaluator.library_mutations());
    return Value::closure(make_ref<evaluator::Closure>(params, std::move(*translated), std::move(scope), std::move(program)));
}

} // namespace vorl::machine
