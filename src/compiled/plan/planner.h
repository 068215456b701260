// The public plan compiler: it rewrites a top-level form into a plan, a form
// in the host machine's own vocabulary that computes what the Bel-level
// evaluator would, or declines. Plans are made only from
//
//   (quote V)                          a constant, or a global's value read now
//   a local symbol                     a parameter of an enclosing vorl-closure
//   (vorl-branch TEST THEN ELSE)
//   (vorl-closure PARAMS BODY)
//   (OP ARG ...)                       OP a (lit prim NAME) list, a host
//                                      closure value, a vorl-closure form or
//                                      a local symbol
//
// The planners work on Bel values in the style of the compiled library. Each
// answers nil (decline), (PLAN . FUEL) with the plan fuel left, or a failure
// text; any decline or failure below the top leaves the whole form without a
// plan. They give a head its library meaning only while the program has left
// that meaning alone (guards.cpp). A plan that fails at run time is dropped
// and the form evaluated from the start by the Bel-level evaluator, so a plan
// must do nothing visible before a point where it may still fail: the shapes
// planned here only compute values.
//
// Planner arguments, in the order the planners take them:
//   form       the form, or for the planner of one head its argument list
//   locals     the symbols bound as locals here, tested by identity
//   enclosing  the (lit clo ...) definitions whose bodies are being planned,
//              innermost first
//   ctx        the planning context (globe forms libfns lookup-fuel guard)
//   fuel       the plan fuel left: one nil per form public_plan_form may plan
//   tail       t where the form's value is the value of the whole form or of
//              the body being planned, else nil
#pragma once

#include "compiled/forward.h"
#include "compiled/plan/plan.h"
#include "support/result.h"
#include "value/value.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vorl::compiled::plan {

// The planning context of [evaluator] as make_public_plan builds it, none
// when its preconditions do not hold; for tests.
std::optional<Value> planning_context(Evaluator& evaluator);

// A fresh plan fuel of [units] nils; plans start with 128.
Value plan_fuel(size_t units = 128);

// Forms and applications.
Result<Value> public_plan_form(Evaluator&, Value const& form, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail);
Result<Value> public_plan_application(Evaluator&, Value const& form, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail);

// Utilities.
// The form (quote VALUE).
Value quoted(Value value);
Result<Value> public_plan_cell(Evaluator&, Value const& key, Value const& alist, Value const& fuel);
Value public_plan_quote(Value x, Value fuel);
Result<Value> public_plan_member(Value const& x, Value const& list);
Value public_plan_string(Value const& x, Value const& fuel);
Value public_plan_proper_list(Value const& x, Value const& fuel);
Result<Value> public_plan_first_true(Value const& xs);
Value public_plan_same_syntax(Value const& a, Value const& b);

// Library-binding guards.
Result<Value> public_plan_current_library_binding(Evaluator&, Value const& name, Value const& ctx);
Result<Value> public_plan_public_form(Evaluator&, Value const& name, Value const& ctx);
Result<Value> public_plan_form_entry(Evaluator&, Value const& name, Value const& ctx);
Result<Value> public_plan_builtin_form(Evaluator&, Value const& name, Value const& ctx);

// The names that the library's expansion of a macro call evaluates where the
// call stands (expansions.cpp), derived when the images are built: t when none
// of them is in [locals] and each is still bound as the library bound it (or
// still unbound), else nil, also when the shape has no names.
Result<Value> public_plan_expansion_holds(
    Evaluator&, std::string_view head, Value const& operands, Value const& locals, Value const& ctx);
// The calls the planners give their library meaning: the macro and the
// operand counts they plan.
struct PlannedShape {
    std::string_view head;
    size_t fewest;
    size_t most;
};
std::span<PlannedShape const> planned_expansion_shapes();
// Takes the names stored in the image (the host global vorl/expansion-names)
// in place of those read before; every activation calls it.
void read_expansion_names(Evaluator&);
// Derives the names of every planned shape from the complete library of
// [evaluator] and binds them to vorl/expansion-names in [image], an evaluator
// with the same library; the image builder calls it.
Result<void> store_expansion_names(Evaluator& evaluator, Evaluator& image);
// The names of the call of [head] with [count] operands; none when no planner
// relies on that shape or the image holds no names for it.
std::optional<std::vector<Value>> public_plan_expansion_names(Evaluator&, std::string_view head, size_t count);
// The same derived now, for any macro of the library; with [mentioned], every
// symbol the expansions mention, quoted data included. For checks of the
// library's own definitions and of the derivation.
std::optional<std::vector<Value>> public_plan_derive_expansion_names(
    Evaluator&, std::string_view head, size_t count, bool mentioned = false);
// The names that expansion binds around the caller's forms, as closure
// parameters or with dyn; none when scope escapes. A planner of those forms
// binds them too, as the catch planner binds throw.
std::optional<std::vector<Value>> public_plan_derive_expansion_binders(
    Evaluator&, std::string_view head, size_t count);

// Generic calls.
Result<Value> public_plan_arguments(
    Evaluator&, Value const& xs, Value const& locals, Value const& enclosing, Value const& ctx, Value const& fuel);
Result<Value> public_plan_new_list(Value const& xs);
Result<Value> public_plan_operator(Evaluator&, Value const& head, Value const& args, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail);

// Closures, callbacks and parameter lists.
Result<Value> public_plan_closure(
    Evaluator&, Value const& closure, Value const& args, Value const& enclosing, Value const& ctx, Value const& fuel);
Result<Value> public_plan_callback(Evaluator&, Value const& fn, Value const& arity, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel);
Result<Value> public_plan_parameters(Value const& params, Value const& arity, Value const& seen, Value const& fuel);
Result<Value> public_plan_bind_locals(Value const& names, Value const& locals);

// if, let, (apply or '...), pcase.
Result<Value> public_plan_if(Evaluator&, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail);
Result<Value> public_plan_let(Evaluator&, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail);
Result<Value> public_plan_apply_or(Evaluator&, Value const& args, Value const& ctx, Value const& fuel);
Result<Value> public_plan_pcase(Evaluator&, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail);
Result<Value> public_plan_pcase_test(
    Evaluator&, Value const& pattern, Value const& subject, Value const& locals, Value const& ctx);
Result<Value> public_plan_pcase_branches(Evaluator&, Value const& branches, Value const& subject, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel, Value const& tail);

// Bodies of ccc and catch whose first act is to leave with a constant.
Result<Value> public_plan_ccc_body(Evaluator&, Value const& body, Value const& k, Value const& ctx, Value const& fuel);
Result<Value> public_plan_exit_value(Evaluator&, Value const& value, Value const& ctx, Value const& fuel);
// [locals]: the names bound where the body runs, lexically or dynamically.
Result<Value> public_plan_continuation_exit(Evaluator&, Value const& body, Value const& name, Value const& locals,
    Value const& ctx, Value const& fuel);
Result<Value> public_plan_immediate_ccc(Evaluator&, Value const& args, Value const& ctx, Value const& fuel);
Result<Value> public_plan_immediate_catch(Evaluator&, Value const& args, Value const& ctx, Value const& fuel);

// Destructuring let with binding code from the Bel function
// host-pattern-bind; the names of a pattern, newest first; whether a list of
// names holds none of if, id, type, car, cdr and err.
Result<Value> public_plan_pattern_let(Evaluator&, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail);
Result<Value> public_plan_pattern_names(Value const& pattern, Value const& names, Value const& fuel);
Result<Value> public_plan_host_pattern_scope(Value const& names);

// The two bodies (set PLACE V) S2 of a let whose value is a (list ...) call,
// the cell PLACE names in that fresh list and the primitive that writes it
// ((TARGET OP)), and the cell a chain of cdr calls reaches ((EXPR REST), REST
// the element forms from that cell on).
Result<Value> public_plan_fresh_let_body(Evaluator&, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail);
Result<Value> public_plan_local_location(Evaluator&, Value const& place, Value const& variable,
    Value const& elements, Value const& ctx, Value const& fuel);
Result<Value> public_plan_local_spine(Evaluator&, Value const& expression, Value const& variable,
    Value const& elements, Value const& ctx, Value const& fuel);

// Equality with an atom, do with a literal tail, and direct calls of the
// host closures of the library functions the accelerated names mark direct
// ([value] is the operator's definition in globe; the answer is a bare plan,
// no fuel spent).
Result<Value> public_plan_atomic_equality(
    Evaluator&, Value const& args, Value const& locals, Value const& enclosing, Value const& ctx, Value const& fuel);
Result<Value> public_plan_quoted_atom(Value const& x);
Result<Value> public_plan_do_with_literal_tail(Evaluator&, Value const& args, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel, Value const& tail);
Result<Value> public_plan_library_call(Evaluator&, Value const& value, Value const& args, Value const& ctx);
Result<Value> public_plan_library_functions(
    Evaluator&, Value const& names, Value const& globe, Value const& libfns, Value const& lookup);
// Whether globe still binds every global the library's definition of [name]
// reaches as the library did (derived from the library, see
// Library::function_guard).
Result<bool> public_plan_library_dependencies(Evaluator&, Value const& name, Value const& ctx);
Result<Value> public_plan_get_arguments(Evaluator&, Value const& args, Value const& ctx);

// map and find whose callback becomes a host closure, as calls of
// vorl/compiled-map and vorl/compiled-find.
Result<Value> public_plan_find(
    Evaluator&, Value const& args, Value const& locals, Value const& enclosing, Value const& ctx, Value const& fuel);
Result<Value> public_plan_map(
    Evaluator&, Value const& args, Value const& locals, Value const& enclosing, Value const& ctx, Value const& fuel);
Result<Value> public_plan_named_callback(Evaluator&, Value const& function, Value const& lists, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel);

// Calls on numbers known when the plan is made (known_numbers.cpp): nof with
// a whole-number count, its random body (rand K), and + / < > <= >= on
// non-negative rational literals. The recognisers take a list whose length
// bounds the counts they accept.
Value public_plan_unary(Value const& x, Value const& limit);
Result<Value> public_plan_whole_value(Value const& v, Value const& limit);
Result<Value> public_plan_known_whole(Value const& result, Value const& limit);
Result<Value> public_plan_repeat(Evaluator&, Value const& args, Value const& locals, Value const& enclosing,
    Value const& ctx, Value const& fuel, Value const& tail);
Result<Value> public_plan_repeat_random(Evaluator&, Value const& expression, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel);
Result<Value> public_plan_real_value(Value const& v, Value const& limit);
Result<Value> public_plan_real_operand(Evaluator&, Value const& expression, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel);
Result<Value> public_plan_real_arithmetic(Evaluator&, Value const& op, Value const& args, Value const& locals,
    Value const& enclosing, Value const& ctx, Value const& fuel);

// Calls on a list or text known when the plan is made (known_lists.cpp):
// sort by <, > or (of ORD len) as the compiled keyed sort, and read of a
// fresh queue of one simple reader text.
Result<Value> public_plan_sort(
    Evaluator&, Value const& args, Value const& locals, Value const& enclosing, Value const& ctx, Value const& fuel);
Result<Value> public_plan_sort_mode(Evaluator&, Value const& cmp, Value const& locals, Value const& ctx);
Result<Value> public_plan_sort_order(Evaluator&, Value const& name, Value const& locals, Value const& ctx);
Result<Value> public_plan_sort_input(Value const& items, Value const& by_length, Value const& fuel);
Result<Value> public_plan_read_queue(
    Evaluator&, Value const& args, Value const& locals, Value const& enclosing, Value const& ctx, Value const& fuel);

} // namespace vorl::compiled::plan
