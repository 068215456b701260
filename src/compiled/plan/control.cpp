// Control forms: if and let as host branches and closures, let bodies that
// fill one cell of a fresh list, (apply or '...) answered now, pcase on the
// four type tests, and top-level ccc and catch whose body's first act is to
// leave with a constant.
#include "compiled/plan/planner.h"
#include "compiled/plan/shared.h"
#include "support/messages.h"
#include "value/bel_data.h"
#include "value/parameters.h"
#include "compiled/host.h"

#include <vector>

namespace vorl::compiled::plan {

namespace {

// [args] holds exactly [count] elements.
bool has_length(Value const& args, size_t count)
{
    // The walk keeps a pointer into the list and copies nothing. A short list stops at a non-pair
    // inside the loop; a long or dotted one fails the nil test at the end.
    Value const* rest = &args;
    for (size_t index = 0; index < count; ++index) {
        if (!rest->is_pair())
            return false;
        rest = &rest->cdr();
    }
    return rest->is_nil();
}

// Builds (lit prim NAME), so a host form calls the primitive itself and not whatever the global of
// that name holds at run time.
Value primitive_named(Value name) { return Value::list({ constant(sym::lit), constant(sym::prim), std::move(name) }); }
Value primitive(sym::Symbol name) { return primitive_named(constant(name)); }

// Whether the host form [form] may name [name]: a walk of its forms that
// skips quoted constants (no planned local is named quote), each pair paid
// with an element of [fuel]; a walk that runs out answers yes.
bool may_name(Value const& form, Value const& name, Value const& fuel)
{
    // Fuel is only read here, as a bound on the walk; the caller goes on with the same units
    // afterwards.
    Value const* left = &fuel;
    std::vector<Value const*> forms { &form };
    while (!forms.empty()) {
        Value const* next = forms.back();
        forms.pop_back();
        // Quote is recognised only at the head of a form. In (a quote x) the three elements are
        // pushed one by one and x counts as named, which errs towards yes.
        if (next->is_pair() && is_symbol(next->car(), sym::quote))
            continue;
        Value const* rest = next;
        // For (f x) the loop pays two units and pushes f and x; the nil tail is compared at once
        // and the two symbols when they are popped. A dotted tail is compared the same way.
        for (; rest->is_pair(); rest = &rest->cdr()) {
            // Yes is the answer that costs least when wrong: public_plan_fresh_let_body then
            // writes the pair in place, which is right whether or not the name occurs.
            if (!left->is_pair())
                return true;
            left = &left->cdr();
            forms.push_back(&rest->car());
        }
        if (value::identical(*rest, name))
            return true;
    }
    return false;
}

// The list VARIABLE names once [op] has written vorl-compiled-assigned into
// [cell] (VARIABLE or cdr calls on it): a copy of the spine down to that
// cell, sharing what follows it.
Value refilled(Value const& cell, Value const& op)
{
    // Each cdr call is ((lit prim cdr) CELL), so the second element leads one cell back towards
    // VARIABLE. For (cdr (cdr x)) this collects (cdr (cdr x)), (cdr x) and x.
    std::vector<Value> cells { cell }; // the target first, VARIABLE last
    while (cells.back().is_pair())
        cells.push_back(cells.back().cdr().car());
    Value assigned = constant(sym::vorl_compiled_assigned);
    // xar replaces the cell's car and keeps its cdr; otherwise the op is xdr, which keeps the car
    // and replaces the cdr.
    Value list = is_symbol(op, sym::xar)
        ? Value::list({ primitive(sym::join), assigned, Value::list({ primitive(sym::cdr), cell }) })
        : Value::list({ primitive(sym::join), Value::list({ primitive(sym::car), cell }), assigned });
    // Rebuilds outwards from the target. With x holding (a b c), target (cdr (cdr x)) and xar, the
    // steps give (V), then (b V), then (a b V).
    for (size_t index = 1; index < cells.size(); ++index)
        list = Value::list({ primitive(sym::join), Value::list({ primitive(sym::car), cells[index] }), std::move(list) });
    return list;
}

// [name] still has its library value and is no special form.
Result<bool> library_name(Evaluator& evaluator, Value const& name, Value const& ctx)
{
    // The second lookup runs only when the first succeeds; an error from either goes to the caller
    // and is not taken for a no.
    return !TRY(public_plan_current_library_binding(evaluator, name, ctx)).is_nil()
        && TRY(public_plan_form_entry(evaluator, name, ctx)).is_nil();
}

} // namespace

// Plans exactly (TEST THEN ELSE). As in the other planners here, the answer is a pair of the host
// form and the fuel left, nil means declined, and an error passes through TRY. One part that can't
// be planned declines the whole form.
Result<Value> public_plan_if(Evaluator& evaluator, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail)
{
    if (!has_pair_type(args))
        return Value();
    Value rest = TRY(cdr(args));
    if (!has_pair_type(rest))
        return Value();
    Value last = TRY(cdr(rest));
    if (!has_pair_type(last) || !TRY(cdr(last)).is_nil())
        return Value();
    // The test gets a nil tail because its value is used here; only the two branches stand where
    // the if itself stands and inherit the caller's tail.
    Value test = TRY(public_plan_form(evaluator, TRY(car(args)), locals, enclosing, ctx, fuel, Value()));
    if (test.is_nil())
        return Value();
    // Each part starts with the fuel the part before it left, so the three share one budget.
    // Passing the original fuel again would let nested forms multiply the work.
    Value then = TRY(public_plan_form(evaluator, TRY(car(rest)), locals, enclosing, ctx, test.cdr(), tail));
    if (then.is_nil())
        return Value();
    Value otherwise = TRY(public_plan_form(evaluator, TRY(car(last)), locals, enclosing, ctx, then.cdr(), tail));
    if (otherwise.is_nil())
        return Value();
    return Value::pair(
        Value::list({ constant(sym::vorl_branch), test.car(), then.car(), otherwise.car() }), otherwise.cdr());
}

// Plans (VAR VALUE BODY) as ((vorl-closure (VAR) BODY') VALUE'). A body of two forms is accepted
// only in the shape public_plan_fresh_let_body knows; longer bodies are declined.
Result<Value> public_plan_let(Evaluator& evaluator, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail)
{
    if (!has_pair_type(args))
        return Value();
    Value from_value = TRY(cdr(args));
    if (!has_pair_type(from_value))
        return Value();
    Value from_body = TRY(cdr(from_value));
    if (!has_pair_type(from_body))
        return Value();
    Value variable = TRY(car(args));
    Value names = Value::list({ variable });
    if (TRY(public_plan_parameters(names, Value::list({ constant(sym::t) }), Value(), fuel)).is_nil())
        return Value();
    // The scope of the body: the new variable in front of the caller's locals. The checks below
    // use it, so (let fn ...) is declined because of its own variable.
    Value inner = Value::pair(variable, locals);
    // The library's let is a call of a fn: fn must keep its meaning.
    if (!TRY(public_plan_member(constant(sym::fn), inner)).is_nil())
        return Value();
    if (TRY(public_plan_current_library_binding(evaluator, constant(sym::fn), ctx)).is_nil())
        return Value();
    if (!TRY(public_plan_form_entry(evaluator, constant(sym::fn), ctx)).is_nil())
        return Value();
    if (TRY(public_plan_expansion_holds(evaluator, "let", args, inner, ctx)).is_nil())
        return Value();
    // The value is planned with the outer locals, since VAR is not yet bound there: in (let x x
    // ...) the second x is the caller's.
    Value value = TRY(public_plan_form(evaluator, TRY(car(from_value)), locals, enclosing, ctx, fuel, Value()));
    if (value.is_nil())
        return Value();
    Value more = TRY(cdr(from_body));
    Value body;
    if (more.is_nil()) {
        body = TRY(public_plan_form(evaluator, TRY(car(from_body)), inner, enclosing, ctx, value.cdr(), tail));
    } else {
        // Exactly two body forms may go on, which lets the callee take both statements without
        // testing for them again.
        if (!has_pair_type(more) || !TRY(cdr(more)).is_nil())
            return Value();
        body = TRY(public_plan_fresh_let_body(evaluator, args, inner, enclosing, ctx, value.cdr(), tail));
    }
    if (body.is_nil())
        return Value();
    Value closure = Value::list({ constant(sym::vorl_closure), Value::list({ variable }), body.car() });
    return Value::pair(Value::list({ std::move(closure), value.car() }), body.cdr());
}

// Relies on public_plan_let having checked that args has a variable, a value and two body forms.
// The locals passed in already include the variable.
Result<Value> public_plan_fresh_let_body(Evaluator& evaluator, Value const& args, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel, Value const& tail)
{
    // (VAR (list ...) (set PLACE V) S2): the set writes a cell of the fresh
    // list, which the planner finds now among the element forms.
    Value variable = TRY(car(args));
    Value value = TRY(car(TRY(cdr(args))));
    Value statements = TRY(cdr(TRY(cdr(args))));
    Value assignment = TRY(car(statements));
    Value last = TRY(car(TRY(cdr(statements))));
    // The value must be a literal call of list, because only then are the number of cells and
    // their order known from the source.
    if (!has_pair_type(value) || !TRY(car(value)).is_symbol("list"))
        return Value();
    if (!TRY(library_name(evaluator, constant(sym::list), ctx)))
        return Value();
    if (!has_pair_type(assignment) || !TRY(car(assignment)).is_symbol("set"))
        return Value();
    // These names are read as the library's operators below, so a local with one of them, the
    // let's own variable included, would give the statements another meaning.
    for (sym::Symbol name : { sym::set, sym::do_, sym::car, sym::cdr, sym::cadr }) {
        if (!TRY(public_plan_member(constant(name), locals)).is_nil())
            return Value();
    }
    // The two statements run in sequence as a do, so do must still be the library's.
    if (!TRY(library_name(evaluator, constant(sym::do_), ctx)))
        return Value();
    Value operands = TRY(cdr(assignment));
    // One place and one value only; a set with several pairs is declined.
    if (!has_pair_type(operands) || !has_pair_type(TRY(cdr(operands))) || !TRY(cdr(TRY(cdr(operands)))).is_nil())
        return Value();
    if (TRY(public_plan_current_library_binding(evaluator, constant(sym::set), ctx)).is_nil()
        || TRY(public_plan_current_library_binding(evaluator, constant(sym::locfns), ctx)).is_nil()
        || !TRY(public_plan_form_entry(evaluator, constant(sym::set), ctx)).is_nil()
        || !TRY(public_plan_public_form(evaluator, constant(sym::vorl_assign), ctx)).is_nil())
        return Value();
    if (TRY(public_plan_expansion_holds(evaluator, "set", operands, locals, ctx)).is_nil())
        return Value();
    // Passes the element forms unevaluated: they serve only to count cells. The answer is (TARGET
    // OP), with TARGET a host expression and OP either xar or xdr.
    Value location
        = TRY(public_plan_local_location(evaluator, TRY(car(operands)), variable, TRY(cdr(value)), ctx, fuel));
    if (location.is_nil())
        return Value();
    // V is planned where VAR is bound, as it may read the list before the write. may_name below
    // settles whether it does.
    Value assigned
        = TRY(public_plan_form(evaluator, TRY(car(TRY(cdr(operands)))), locals, enclosing, ctx, fuel, Value()));
    if (assigned.is_nil())
        return Value();
    Value after = TRY(public_plan_form(evaluator, last, locals, enclosing, ctx, assigned.cdr(), tail));
    if (after.is_nil())
        return Value();
    Value target = location.car();
    Value op = location.cdr().car();
    // For (let x (list 1 2) (set (car x) 3) x) the plan binds assigned to 3, builds (join assigned
    // (cdr x)), that is (3 2), and binds x to it for the last form. FILLED stands outside the
    // inner closure, so its x is still the first list.
    if (!may_name(assigned.car(), variable, assigned.cdr())) {
        // V' cannot reach the fresh list, so nothing but this body ever sees
        // it: S2' gets a filled copy in its place and no pair is written (a
        // write is a change of data, which stales the cached plan of this
        // very form and every other cache).
        // ((vorl-closure (assigned) ((vorl-closure (VAR) S2') FILLED)) V')
        Value then = Value::list(
            { Value::list({ constant(sym::vorl_closure), Value::list({ variable }), after.car() }), refilled(target, op) });
        Value body = Value::list(
            { constant(sym::vorl_closure), Value::list({ constant(sym::vorl_compiled_assigned) }), std::move(then) });
        return Value::pair(Value::list({ std::move(body), assigned.car() }), after.cdr());
    }
    // ((vorl-closure (assigned) ((vorl-closure (discard) S2') ((lit prim OP) TARGET assigned))) V')
    Value write = Value::list({ primitive_named(op), target, constant(sym::vorl_compiled_assigned) });
    // The write is the argument of the discard closure, so it finishes before S2' starts; V' is in
    // turn the argument of the outer closure and is evaluated before the write.
    Value then = Value::list(
        { Value::list({ constant(sym::vorl_closure), Value::list({ constant(sym::vorl_compiled_discard) }), after.car() }),
            std::move(write) });
    Value body = Value::list(
        { constant(sym::vorl_closure), Value::list({ constant(sym::vorl_compiled_assigned) }), std::move(then) });
    return Value::pair(Value::list({ std::move(body), assigned.car() }), after.cdr());
}

// Turns a place (car E), (cdr E) or (cadr E) into the cell to write and the primitive that writes
// it. E must be the variable or cdr calls on it, which public_plan_local_spine checks.
Result<Value> public_plan_local_location(Evaluator& evaluator, Value const& place, Value const& variable,
    Value const& elements, Value const& ctx, Value const& fuel)
{
    if (!has_pair_type(place) || !has_pair_type(TRY(cdr(place))) || !TRY(cdr(TRY(cdr(place)))).is_nil())
        return Value();
    Value op = TRY(car(place));
    if (!(is_symbol(op, sym::car) || is_symbol(op, sym::cdr) || is_symbol(op, sym::cadr)))
        return Value();
    if (!TRY(library_name(evaluator, op, ctx)))
        return Value();
    Value spine
        = TRY(public_plan_local_spine(evaluator, TRY(car(TRY(cdr(place)))), variable, elements, ctx, fuel));
    if (spine.is_nil())
        return Value();
    Value cell = spine.car();
    Value rest = spine.cdr().car();
    // No emptiness test is needed for car and cdr: a spine that is found has at least one element
    // form left, so its cell is a pair at run time.
    if (is_symbol(op, sym::car))
        return Value::list({ cell, constant(sym::xar) });
    if (is_symbol(op, sym::cdr))
        return Value::list({ cell, constant(sym::xdr) });
    // cadr writes the car of the next cell, so a second element must exist. With (list 1 2), (cadr
    // x) gives target (cdr x) and xar; with (list 1) it is declined.
    if (TRY(cdr(rest)).is_nil())
        return Value();
    return Value::list({ Value::list({ primitive(sym::cdr), cell }), constant(sym::xar) });
}

// Answers (CELL REST), where REST holds the element forms from that cell on and is not nil. For
// (cdr (cdr x)) over (list a b c) the recursion gives x with (a b c), then (cdr x) with (b c),
// then (cdr (cdr x)) with (c).
Result<Value> public_plan_local_spine(Evaluator& evaluator, Value const& expression, Value const& variable,
    Value const& elements, Value const& ctx, Value const& fuel)
{
    if (fuel.is_nil())
        return Value();
    // An empty (list) has no cell to write, so it is declined even for the bare variable.
    if (value::identical(expression, variable))
        return elements.is_nil() ? Value() : Value::list({ variable, elements });
    if (!has_pair_type(expression) || !TRY(car(expression)).is_symbol("cdr"))
        return Value();
    Value operand = TRY(cdr(expression));
    if (!has_pair_type(operand) || !TRY(cdr(operand)).is_nil())
        return Value();
    if (!TRY(library_name(evaluator, constant(sym::cdr), ctx)))
        return Value();
    // Each cdr costs one unit of fuel, which bounds the recursion on deeply nested places.
    Value spine = TRY(public_plan_local_spine(evaluator, TRY(car(operand)), variable, elements, ctx, TRY(cdr(fuel))));
    if (spine.is_nil())
        return Value();
    Value rest = TRY(cdr(spine.cdr().car()));
    // This cdr steps past the last cell to nil, where there is no pair to write.
    if (rest.is_nil())
        return Value();
    return Value::list({ Value::list({ primitive(sym::cdr), spine.car() }), rest });
}

// Takes no locals because dispatch calls it only for a whole top-level form. A nil answer is not
// final there: dispatch then tries the general planner.
Result<Value> public_plan_apply_or(Evaluator& evaluator, Value const& args, Value const& ctx, Value const& fuel)
{
    if (!has_pair_type(args) || !TRY(car(args)).is_symbol("or"))
        return Value();
    Value rest = TRY(cdr(args));
    if (!has_pair_type(rest) || !TRY(cdr(rest)).is_nil())
        return Value();
    if (TRY(public_plan_current_library_binding(evaluator, constant(sym::or_), ctx)).is_nil())
        return Value();
    if (!TRY(public_plan_form_entry(evaluator, constant(sym::apply), ctx)).is_nil())
        return Value();
    if (!TRY(public_plan_form_entry(evaluator, constant(sym::or_), ctx)).is_nil())
        return Value();
    for (sym::Symbol name : { sym::quote, sym::if_, sym::fn }) {
        if (!TRY(public_plan_public_form(evaluator, constant(name), ctx)).is_nil())
            return Value();
    }
    Value quoted = TRY(car(rest));
    if (!has_pair_type(quoted) || !TRY(car(quoted)).is_symbol("quote"))
        return Value();
    Value operand = TRY(cdr(quoted));
    if (!has_pair_type(operand) || !TRY(cdr(operand)).is_nil())
        return Value();
    // The elements are quoted data and are not evaluated again, so the result can be worked out
    // now and planned as a quoted constant.
    Value list = TRY(car(operand));
    if (public_plan_proper_list(list, fuel).is_nil())
        return Value();
    return public_plan_quote(TRY(public_plan_first_true(list)), TRY(cdr(fuel)));
}

// Plans ((vorl-closure (vorl-compiled-subject) TESTS) SUBJECT'). Binding the subject evaluates it
// once, however many tests read it. A nested pcase binds the same name again, but only around its
// own tests.
Result<Value> public_plan_pcase(Evaluator& evaluator, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail)
{
    if (!has_pair_type(args))
        return Value();
    Value branches = TRY(cdr(args));
    if (!has_pair_type(branches) || !has_pair_type(TRY(cdr(branches))))
        return Value();
    // The shape depends on the operand count, so the whole argument list is passed and not just
    // the branches.
    if (TRY(public_plan_expansion_holds(evaluator, "pcase", args, locals, ctx)).is_nil())
        return Value();
    Value subject = TRY(public_plan_form(evaluator, TRY(car(args)), locals, enclosing, ctx, fuel, Value()));
    if (subject.is_nil())
        return Value();
    Value tests = TRY(public_plan_pcase_branches(
        evaluator, branches, constant(sym::vorl_compiled_subject), locals, enclosing, ctx, subject.cdr(), tail));
    if (tests.is_nil())
        return Value();
    Value closure = Value::list(
        { constant(sym::vorl_closure), Value::list({ constant(sym::vorl_compiled_subject) }), tests.car() });
    return Value::pair(Value::list({ std::move(closure), subject.car() }), tests.cdr());
}

Result<Value> public_plan_pcase_test(
    Evaluator& evaluator, Value const& pattern, Value const& subject, Value const& locals, Value const& ctx)
{
    // Any other pattern declines the entire pcase, not just its branch, since the branches after
    // it depend on its outcome.
    if (!(is_symbol(pattern, sym::symbol) || is_symbol(pattern, sym::char_) || is_symbol(pattern, sym::stream) || is_symbol(pattern, sym::number)))
        return Value();
    if (!TRY(public_plan_member(pattern, locals)).is_nil())
        return Value();
    if (!TRY(public_plan_form_entry(evaluator, pattern, ctx)).is_nil())
        return Value();
    if (TRY(public_plan_current_library_binding(evaluator, pattern, ctx)).is_nil())
        return Value();
    // A number in Bel is a pair tagged lit num, so the type primitive can't tell it from other
    // pairs. The host's closure is put into the plan by value and called on the subject.
    if (is_symbol(pattern, sym::number)) {
        Value const* shape = host::find_global(evaluator, "vorl/number-shape");
        if (!shape)
            return Error(msg::unbound_symbol("vorl/number-shape"));
        return Value::list({ *shape, subject });
    }
    Value type = Value::list({ primitive(sym::type), subject });
    // The other three compare type names: for char the test is (id (type SUBJECT) 'char), with
    // both operators as primitive literals.
    return Value::list({ primitive(sym::id), std::move(type), Value::list({ constant(sym::quote), pattern }) });
}

// Reads the branches as pattern and expression in turn and nests one vorl-branch for each pair.
// (symbol 1 2) becomes a branch with 2 as its else; (symbol 1 char 2) ends in nil.
Result<Value> public_plan_pcase_branches(Evaluator& evaluator, Value const& branches, Value const& subject,
    Value const& locals, Value const& enclosing, Value const& ctx, Value const& fuel, Value const& tail)
{
    if (fuel.is_nil())
        return Value();
    Value left = TRY(cdr(fuel));
    // Reached after an even number of elements: no pattern matched and there is no default, so the
    // value is nil.
    if (branches.is_nil())
        return public_plan_quote(Value(), left);
    if (is_atom(branches))
        return Value();
    Value rest = TRY(cdr(branches));
    // A single element left over is the default expression and is planned without a test.
    if (rest.is_nil())
        return public_plan_form(evaluator, TRY(car(branches)), locals, enclosing, ctx, left, tail);
    if (!has_pair_type(rest))
        return Value();
    Value test = TRY(public_plan_pcase_test(evaluator, TRY(car(branches)), subject, locals, ctx));
    if (test.is_nil())
        return Value();
    Value expression = TRY(public_plan_form(evaluator, TRY(car(rest)), locals, enclosing, ctx, left, tail));
    if (expression.is_nil())
        return Value();
    // The remaining branches become the else part, planned with the fuel this expression left.
    Value others = TRY(
        public_plan_pcase_branches(evaluator, TRY(cdr(rest)), subject, locals, enclosing, ctx, expression.cdr(), tail));
    if (others.is_nil())
        return Value();
    return Value::pair(
        Value::list({ constant(sym::vorl_branch), std::move(test), expression.car(), others.car() }), others.cdr());
}

Result<Value> public_plan_ccc_body(
    Evaluator& evaluator, Value const& body, Value const& k, Value const& ctx, Value const& fuel)
{
    // (dyn NAME K BODY) gives the continuation a second name, so the exit is looked for under
    // NAME: (dyn throw k (throw 'a)) leaves with a.
    if (body.is_pair() && body.car().is_symbol("dyn")
        && !TRY(public_plan_builtin_form(evaluator, constant(sym::dyn), ctx)).is_nil()) {
        Value binding = TRY(cdr(body));
        if (!has_length(binding, 3))
            return Value();
        Value name = binding.car();
        Value bound = binding.cdr().car();
        // Only the continuation itself may be bound; with another value a call of NAME would not
        // be known to leave.
        if (!value::identical(bound, k))
            return Value();
        if (!(name.is_nil() || name.is_symbol()) || is_literal_atom(name))
            return Value();
        // Both names are in scope inside the dyn, so both are checked against what a do there
        // expands to. A body that leaves through K and not NAME is declined.
        return public_plan_continuation_exit(
            evaluator, binding.cdr().cdr().car(), name, Value::list({ name, k }), ctx, fuel);
    }
    return public_plan_continuation_exit(evaluator, body, k, Value::list({ k }), ctx, fuel);
}

// Accepts only ((fn (K) BODY)) with one plain parameter and one body form. Unlike with apply,
// dispatch returns a nil from here as it is, so a declined ccc gets no second try from the general
// planner.
Result<Value> public_plan_immediate_ccc(Evaluator& evaluator, Value const& args, Value const& ctx, Value const& fuel)
{
    if (!has_pair_type(args) || !TRY(cdr(args)).is_nil())
        return Value();
    Value function = TRY(car(args));
    if (!has_pair_type(function) || !TRY(car(function)).is_symbol("fn"))
        return Value();
    if (TRY(public_plan_current_library_binding(evaluator, constant(sym::fn), ctx)).is_nil())
        return Value();
    if (!TRY(public_plan_form_entry(evaluator, constant(sym::fn), ctx)).is_nil())
        return Value();
    Value from_params = TRY(cdr(function));
    if (!has_pair_type(from_params))
        return Value();
    Value from_body = TRY(cdr(from_params));
    if (!has_pair_type(from_body) || !TRY(cdr(from_body)).is_nil())
        return Value();
    Value params = TRY(car(from_params));
    if (!has_pair_type(params) || !TRY(cdr(params)).is_nil())
        return Value();
    Value k = TRY(car(params));
    if (!value::plain_parameter(k))
        return Value();
    // The operands are the parameter list and the body, a call of fn with two operands. There are
    // no locals at top level.
    if (TRY(public_plan_expansion_holds(evaluator, "fn", from_params, Value(), ctx)).is_nil())
        return Value();
    return public_plan_ccc_body(evaluator, TRY(car(from_body)), k, ctx, fuel);
}

Result<Value> public_plan_immediate_catch(Evaluator& evaluator, Value const& args, Value const& ctx, Value const& fuel)
{
    // Only the first body form is searched: once it leaves, the rest never runs.
    if (!has_pair_type(args) || public_plan_proper_list(args, fuel).is_nil())
        return Value();
    if (TRY(public_plan_expansion_holds(evaluator, "catch", args, Value(), ctx)).is_nil())
        return Value();
    // catch binds throw around its body, so throw plays the part the fn's parameter plays for ccc:
    // (catch (throw 'a) (f)) is planned as the constant a.
    Value thrown = constant(sym::throw_);
    return public_plan_continuation_exit(evaluator, TRY(car(args)), thrown, Value::list({ thrown }), ctx, fuel);
}

Result<Value> public_plan_exit_value(Evaluator& evaluator, Value const& value, Value const& ctx, Value const& fuel)
{
    // The value left with must be a constant: (k 'a) is accepted, while (k x) and (k (f)) are
    // declined because they need evaluation at run time.
    if (is_atom(value)) {
        if (!is_literal_atom(value))
            return Value();
    } else {
        Value head = TRY(car(value));
        if (!is_symbol(head, sym::quote) && !is_symbol(head, sym::lit))
            return Value();
    }
    return public_plan_form(evaluator, value, Value(), Value(), ctx, fuel, Value());
}

// Follows the first form of each nested do until it meets (NAME ARG). In (do (do (k 'a) (f)) (g))
// it goes through two dos to (k 'a) and plans 'a; f and g are dropped because they could never
// run.
Result<Value> public_plan_continuation_exit(Evaluator& evaluator, Value const& body, Value const& name,
    Value const& locals, Value const& ctx, Value const& fuel)
{
    Value form = body;
    Value left = fuel;
    while (true) {
        if (!has_pair_type(form))
            return Value();
        Value head = TRY(car(form));
        Value args = TRY(cdr(form));
        // Exactly one argument is required, and NAME must not be a special form, whose meaning
        // would win over the binding. This test comes before the one for do, so a continuation
        // that is itself named do is still found.
        if (value::identical(head, name) && has_pair_type(args) && TRY(cdr(args)).is_nil()
            && TRY(public_plan_form_entry(evaluator, name, ctx)).is_nil())
            return public_plan_exit_value(evaluator, TRY(car(args)), ctx, TRY(cdr(left)));
        // Any other head might run code before the exit, or not leave at all, so nothing can be
        // answered now.
        if (!head.is_symbol("do"))
            return Value();
        if (!has_pair_type(args))
            return Value();
        if (TRY(public_plan_current_library_binding(evaluator, head, ctx)).is_nil())
            return Value();
        if (!TRY(public_plan_form_entry(evaluator, head, ctx)).is_nil())
            return Value();
        if (public_plan_proper_list(args, left).is_nil())
            return Value();
        // Checked anew for each do, as the shape depends on its own operand count. The locals make
        // a continuation that takes one of the expansion's names decline the plan.
        if (TRY(public_plan_expansion_holds(evaluator, "do", args, locals, ctx)).is_nil())
            return Value();
        form = TRY(car(args));
        // One unit for each do entered keeps the loop finite; running out declines.
        left = TRY(cdr(left));
        if (left.is_nil())
            return Value();
    }
}

} // namespace vorl::compiled::plan
