// The host evaluation machine: the step loop of Evaluator::run_step, the
// evaluation of forms, the delivery of values to frames and template steps.
//
// Every pending evaluation is a frame in Machine::frames, never a host call,
// so Bel code of any depth runs in bounded host stack; the depth limits
// (frames.h) turn runaway nesting into "bootstrap evaluation depth exceeded".
// Runs nested through primitives and native entries are bounded as well, since
// each of those does use the host stack.
#include "machine/machine.h"

#include "support/messages.h"
#include "value/host_expansion.h"
#include "machine/primitives/primitives.h"
#include "value/bel_data.h"
#include "evaluator/closure.h"
#include "evaluator/evaluator.h"

#include <cstring>
#include <span>

namespace vorl::machine {

namespace {

// Runs of the machine inside one another (through primitives, native entries,
// the printer...). Each nested run costs C++ stack, a few kilobytes at most;
// 200 of them stay far inside the default 8 MiB stack, and past them a run
// fails with msg::depth_exceeded instead of overflowing it.
constexpr unsigned MAX_NESTED_RUNS = 200;
// Counted per thread, because each thread has a C++ stack of its own to protect.
thread_local unsigned nested_runs = 0;

// Counts one run for as long as the object lives, so each way out of run_step lowers the count
// again. It can't be copied, since a copy would lower the count a second time.
class NestedRun {
public:
    NestedRun() { ++nested_runs; }
    ~NestedRun() { --nested_runs; }
    NestedRun(NestedRun const&) = delete;
    NestedRun& operator=(NestedRun const&) = delete;
};

// The symbols the machine treats specially at the head of a form.
enum class Head : uint8_t {
    Other,
    Lit,
    Branch,
    Closure,
    AtSource,
    HostCall,
};

// Switches on the length first, so a name is compared with at most two texts, and a name of any
// other length with none. The two names of 14 characters share a case.
Head classify(Name const& name)
{
    switch (name.length()) {
    case 3:
        return name_is(name, "lit") ? Head::Lit : Head::Other;
    case 11:
        return name_is(name, "vorl-branch") ? Head::Branch : Head::Other;
    case 12:
        return name_is(name, "vorl-closure") ? Head::Closure : Head::Other;
    case 14:
        if (name_is(name, "vorl-at-source"))
            return Head::AtSource;
        return name_is(name, "vorl-host-call") ? Head::HostCall : Head::Other;
    default:
        return Head::Other;
    }
}

// True for an empty vector too, so a form with a character head and no operands evaluates to
// itself in eval_form.
bool all_characters(ArgumentVector const& values)
{
    for (auto const& value : values) {
        if (!value.is_character())
            return false;
    }
    return true;
}

// Separate source objects with equal kind and text count as the same source, which spares
// switch_source a switch and a restoring frame. The cheap pointer comparison comes first.
bool same_source(os::source::Source const& a, os::source::Source const& b)
{
    return &a == &b || (a.kind() == b.kind() && a.text() == b.text());
}

// Calls a resolved primitive of an immediate call or template, or applies
// the host expander it resolved to.
bool call_resolved(Evaluator& evaluator, Machine& machine, Value const& resolved, ArgumentVector&& arguments)
{
    // A primitive is called within the current step. Anything else becomes an Apply step for the
    // loop to run.
    if (resolved.is_primitive())
        return finish_native_call(evaluator, machine, resolved.as_primitive(), std::move(arguments));
    machine.set_apply(resolved, std::move(arguments));
    return true;
}

// The static-macro shortcut: a call site whose cached expansion still holds
// is evaluated without reading its operands or running the macro. False
// when the shortcut does not apply; [failed] when it applied and failed.
bool try_static_shortcut(Evaluator& evaluator, Machine& machine, Pair& pair, bool& failed)
{
    HostExpansion* expansion = pair.expansion();
    // An expansion cached under another generation is ignored, and the call site is then evaluated
    // the ordinary way.
    if (!expansion || expansion->generation != evaluator.generation())
        return false;
    // The head is looked up again in the current scope, because the same name may be bound to
    // something else here. The cached form counts only if the very same macro is found. The caller
    // has checked that the head is a symbol, as as_name needs.
    Value const* macro = evaluator.find_symbol(*machine.scope, pair.car().as_name());
    if (!macro || !value::identical(*macro, expansion->macro))
        return false;
    if (machine.depth >= MAX_DEPTH) {
        // fail answers false, so the negation sets failed. The true returned next only says that
        // the shortcut applied, and eval_form turns the pair of answers into a failure of the run.
        failed = !machine.fail(msg::depth_exceeded);
        return true;
    }
    if (!expansion->immediate) {
        machine.set_eval(expansion->form);
        return true;
    }
    ImmediateCall& immediate = *expansion->immediate;
    // Copied rather than moved, because the cached expansion keeps its operand for the next
    // evaluation of this call site.
    Value operand = immediate.operand;
    // A filled id was resolved while this expansion was valid, and the
    // expansion is valid for one evaluator generation only.
    if (immediate.resolved != ImmediateCall::UNRESOLVED) {
        Value out;
        if (!call_core_primitive(static_cast<Primitive>(immediate.resolved), operand, Value(), out)) {
            failed = !machine.fail(msg::expected_pair);
            return true;
        }
        machine.set_return(std::move(out));
        return true;
    }
    auto resolved = evaluator.resolve_primitive(*immediate.primitive);
    if (!resolved) {
        failed = !machine.fail(msg::unsupported_bel_primitive);
        return true;
    }
    ArgumentVector arguments = machine.take_vector();
    arguments.push_back(std::move(operand));
    failed = !call_resolved(evaluator, machine, *resolved, std::move(arguments));
    return true;
}

// (vorl-closure PARAMETERS BODY): a host closure over the current scope.
Value make_closure(Evaluator& evaluator, Machine& machine, Value params, Value body)
{
    // The body is compiled before the next statement moves it into the closure. In the other order
    // compile would read a moved-from value.
    auto program = Program::compile(body, evaluator.library_mutations());
    return Value::closure(make_ref<Closure>(std::move(params), std::move(body), machine.scope, std::move(program)));
}

// Makes the source recorded at the locator pair current and leaves a frame to undo that. A locator
// that is no pair, or has no site, leaves the source as it is, and the body is evaluated all the
// same.
void switch_source(Evaluator& evaluator, Machine& machine, Value const& locator)
{
    if (!locator.is_pair() || !locator.as_pair().has_site())
        return;
    RefPtr<os::source::Source> const& site_source = locator.as_pair().site()->source();
    RefPtr<os::source::Source>& current = evaluator.context().current_source;
    // Two null sources need no switch, one null source does, and two real ones are compared by
    // same_source.
    bool needed = site_source.is_null() != current.is_null()
        || (site_source && current && !same_source(*site_source, *current));
    if (!needed)
        return;
    // The old source must be saved in the same move that replaces it, since the frame pushed below
    // has to restore it.
    RefPtr<os::source::Source> saved = std::exchange(current, site_source);
    // A pending restoring frame will put back an older source anyway.
    if (!machine.frames.empty() && machine.frames.back().continuation == Continuation::RestoreSource)
        return;
    machine.push(Continuation::RestoreSource).source = std::move(saved);
}

} // namespace

std::string unbound_symbol(Name const& name)
{
    return msg::unbound_symbol(name.text());
}

bool Machine::fail(char const* message)
{
    error = message;
    return false;
}

void Machine::hold_program(Program const& program)
{
    // The step takes a counted reference, because step.code is a bare pointer and does not keep
    // the program alive. The const_cast is there only because RefPtr wants a non-const pointer.
    step.program = RefPtr<Program>(const_cast<Program*>(&program));
}

bool Machine::fail_unbound(Name const& name)
{
    error = unbound_symbol(name);
    return false;
}

bool Machine::read_operands(Value const& list, ArgumentVector& out)
{
    out = take_vector();
    // Short lists directly; longer ones (or a list made cyclic with xdr,
    // which fails instead of hanging) by the cycle-safe walk.
    constexpr size_t DIRECT = 16;
    Value const* rest = &list;
    // A list of 16 elements ends this loop at nil and is done. One of 17 stops at a pair, and an
    // improper list at its odd tail; both go on to the walk below.
    for (size_t count = 0; rest->is_pair() && count < DIRECT; ++count) {
        out.push_back(rest->car());
        rest = &rest->cdr();
    }
    if (rest->is_nil())
        return true;
    // The walk starts again from the head of the list, so the elements gathered so far must go or
    // they would appear twice.
    out.clear();
    if (value::read_list_into(list, out).is_error()) {
        out = {};
        return fail(msg::expected_proper_list);
    }
    return true;
}

// Evaluates the form in step.value by replacing the step with the next one: a Return for what is
// known at once, otherwise whatever the form needs first. Pending work goes into frames, so this
// does not call itself for subforms.
bool eval_form(Evaluator& evaluator, Machine& machine)
{
    // Depth 2047 itself is still allowed here, so a symbol or constant evaluates at the limit. A
    // frame pushed at 2047 raises the depth to 2048, and the Eval that follows fails on this line.
    if (machine.depth > MAX_DEPTH)
        return machine.fail(msg::depth_exceeded);
    Value& current = machine.step.value;
    switch (current.tag()) {
    case ValueTag::Symbol: {
        Value const* value = evaluator.find_symbol(*machine.scope, current.as_name());
        if (!value)
            return machine.fail_unbound(current.as_name());
        machine.set_return(*value);
        return true;
    }
    case ValueTag::Pair:
        break;
    default:
        // Any other value evaluates to itself: it stays in step.value and only the kind of step
        // changes.
        machine.step.kind = Step::Kind::Return;
        return true;
    }

    // Taken out of the step because the set_ methods overwrite step.value. The local form keeps
    // alive the pair that pair and head refer to.
    Value form = std::move(current);
    Pair& pair = form.as_pair();
    Value const& head = pair.car();
    Head special = head.is_symbol() ? classify(head.as_name()) : Head::Other;
    // The whole lit form is its own value. Its operands are not read, so their number and shape
    // don't matter here.
    if (special == Head::Lit) {
        machine.set_return(std::move(form));
        return true;
    }
    // The flag is a quick filter set when StaticExpansion is delivered. try_static_shortcut still
    // checks the generation and the macro before it uses the cache.
    if (pair.expansion_valid() && head.is_symbol()) {
        bool failed = false;
        if (try_static_shortcut(evaluator, machine, pair, failed))
            return !failed;
    }

    // A branch of three operands, the most frequent form, without a vector.
    if (special == Head::Branch) {
        Value const& rest = pair.cdr();
        if (rest.is_pair() && rest.cdr().is_pair() && rest.cdr().cdr().is_pair() && rest.cdr().cdr().cdr().is_nil())
            return start_branch(evaluator, machine, rest.car(), rest.cdr().car(), rest.cdr().cdr().car());
    }

    ArgumentVector operands;
    if (!machine.read_operands(pair.cdr(), operands))
        return false;

    switch (special) {
    case Head::Branch:
        if (operands.size() == 3) {
            bool started = start_branch(evaluator, machine, operands[0], operands[1], operands[2]);
            machine.recycle_operands(std::move(operands));
            return started;
        }
        // With another number of operands vorl-branch is looked up like any other symbol below,
        // whereas vorl-closure fails.
        break;
    case Head::Closure:
        if (operands.size() != 2)
            return machine.fail(msg::invalid_vorl_closure_form);
        machine.set_return(make_closure(evaluator, machine, std::move(operands[0]), std::move(operands[1])));
        machine.recycle_operands(std::move(operands));
        return true;
    case Head::AtSource:
    case Head::HostCall:
        // Evaluate the first operand; the frame holds the second.
        if (operands.size() == 2) {
            auto continuation = special == Head::AtSource ? Continuation::AtSource : Continuation::HostCallArguments;
            // The push saves the current scope and depth, so the second operand is later evaluated
            // where this form stood, whatever scope the first one ends in.
            machine.push(continuation).first = std::move(operands[1]);
            machine.set_eval(std::move(operands[0]));
            machine.recycle_operands(std::move(operands));
            return true;
        }
        break;
    case Head::Lit:
    case Head::Other:
        break;
    }

    if (head.is_symbol()) {
        // Stricter than the test at the top: at depth 2047 a call through a symbol fails.
        // try_static_shortcut makes the same test, so a call site meets the limit at the same
        // depth with or without its cached expansion.
        if (machine.depth >= MAX_DEPTH)
            return machine.fail(msg::depth_exceeded);
        Value const* function = evaluator.find_symbol(*machine.scope, head.as_name());
        if (!function)
            return machine.fail_unbound(head.as_name());
        return apply_operator(evaluator, machine, *function, form, std::move(operands));
    }
    // A list of characters evaluates to itself. The operands are tested as written, not evaluated,
    // so one symbol among them is enough to make this an ordinary call.
    if (head.is_character() && all_characters(operands)) {
        machine.recycle_operands(std::move(operands));
        machine.set_return(std::move(form));
        return true;
    }
    // The operator is itself an expression. The operands wait unevaluated in the frame, because
    // only its value tells whether they are passed as forms, to a macro, or evaluated.
    Frame& frame = machine.push(Continuation::ApplyOperator);
    frame.vector = std::move(operands);
    frame.first = form;
    machine.set_eval(head);
    return true;
}

bool run_template(Evaluator& evaluator, Machine& machine)
{
    // Moved out first, because set_template below overwrites step.call with the nested template.
    RefPtr<TemplateCall> call = std::move(machine.step.call);
    uint64_t stamp = machine.step.stamp;
    // The library has changed since the stamp was taken, so the compiled template no longer counts
    // and its source form is evaluated instead.
    if (stamp != evaluator.library_mutations()) {
        machine.set_eval(call->form);
        return true;
    }
    if (machine.depth >= MAX_DEPTH)
        return machine.fail(msg::depth_exceeded);
    TemplateOperand const& first = call->first;
    // The reference points into the template object, not the RefPtr, so it survives the move of
    // call into the frame. A nested template inherits the stamp.
    if (first.nested)
        machine.set_template(first.nested, stamp);
    else
        machine.set_eval(first.expression);
    Frame& frame = machine.push(Continuation::TemplateFirst);
    frame.call = std::move(call);
    frame.number = stamp;
    return true;
}

// Resumes the newest frame with the value in step.value. The caller makes sure that there is a
// frame. Each case moves what it needs out of top before the pop, which destroys the frame; value
// lives in the step and outlasts it.
bool deliver(Evaluator& evaluator, Machine& machine)
{
    Frame& top = machine.frames.back();
    // Puts back what push saved, which also undoes its increase of the depth. The continuation
    // thus runs at the level of the form that pushed the frame.
    machine.scope = std::move(top.scope);
    machine.depth = top.depth;
    Value& value = machine.step.value;

    switch (top.continuation) {
    case Continuation::Branch: {
        // The frame is gone before the chosen arm is evaluated, so a loop through branch arms does
        // not pile up frames.
        Value form = value.is_true() ? std::move(top.first) : std::move(top.second);
        machine.frames.pop_back();
        machine.set_eval(std::move(form));
        return true;
    }
    case Continuation::ApplyOperator: {
        ArgumentVector operands = std::move(top.vector);
        Value site = std::move(top.first);
        machine.frames.pop_back();
        Value function = std::move(value);
        return apply_operator(evaluator, machine, std::move(function), site, std::move(operands));
    }
    case Continuation::NextArgument: {
        ArgumentVector arguments = std::move(top.vector);
        Value function = std::move(top.first);
        uint32_t index = top.index;
        machine.frames.pop_back();
        // The index is the position of the operand just evaluated. With index 1 of three, the
        // value replaces arguments[1] and the work goes on at 2.
        arguments[index] = std::move(machine.step.value);
        return next_argument(evaluator, machine, std::move(function), std::move(arguments), index + 1);
    }
    case Continuation::FoldNext: {
        // Moved as a whole, since the fold state has to outlive the pop. The delivered value stays
        // in step.value.
        Frame frame = std::move(top);
        machine.frames.pop_back();
        return continue_fold(evaluator, machine, std::move(frame));
    }
    case Continuation::TemplateFirst: {
        RefPtr<TemplateCall> call = std::move(top.call);
        uint64_t stamp = top.number;
        machine.frames.pop_back();
        // Pushed after the pop, so the second operand is evaluated at the same depth as the first
        // was.
        Frame& frame = machine.push(Continuation::TemplateSecond);
        // Must come before the next step is set, because set_eval would overwrite the first
        // operand's value.
        frame.first = std::move(value);
        frame.number = stamp;
        TemplateOperand const& second = call->second;
        if (second.nested)
            machine.set_template(second.nested, stamp);
        else
            machine.set_eval(second.expression);
        machine.frames.back().call = std::move(call);
        return true;
    }
    case Continuation::TemplateSecond: {
        RefPtr<TemplateCall> call = std::move(top.call);
        uint64_t stamp = top.number;
        ArgumentVector arguments = machine.take_vector();
        arguments.push_back(std::move(top.first));
        arguments.push_back(std::move(value));
        machine.frames.pop_back();
        // The library changed while the operands were evaluated. Both values are already there, so
        // the operator form is applied to them; evaluating the whole form again would repeat the
        // operands' effects.
        if (stamp != evaluator.library_mutations()) {
            machine.set_apply(call->operator_form, std::move(arguments));
            return true;
        }
        auto resolved = evaluator.resolve_primitive(*call->primitive);
        if (!resolved)
            return machine.fail(msg::unsupported_bel_primitive);
        return call_resolved(evaluator, machine, *resolved, std::move(arguments));
    }
    case Continuation::HostCallArguments: {
        Value form = std::move(top.first);
        machine.frames.pop_back();
        // The value delivered here is the function. It waits in a second frame while the
        // argument-list form is evaluated in the same scope.
        machine.push(Continuation::HostCallApply).first = std::move(value);
        machine.set_eval(std::move(form));
        return true;
    }
    case Continuation::HostCallApply: {
        Value function = std::move(top.first);
        machine.frames.pop_back();
        Value list = std::move(value);
        ArgumentVector arguments;
        if (!machine.read_operands(list, arguments))
            return false;
        machine.set_apply(std::move(function), std::move(arguments));
        return true;
    }
    case Continuation::StaticExpansion: {
        Value macro = std::move(top.first);
        Value site = std::move(top.second);
        // The frame holds the generation from before the macro ran. If that was 7 and it is 8 now,
        // the expansion is still evaluated this once, but the site is marked as not valid for the
        // shortcut.
        bool valid = top.number == evaluator.generation();
        machine.frames.pop_back();
        Pair& pair = site.as_pair();
        pair.set_expansion_valid(valid);
        auto expansion = std::make_unique<HostExpansion>();
        expansion->macro = std::move(macro);
        // Copied, because the same value stays in the step as the form to evaluate next.
        expansion->form = value;
        expansion->generation = evaluator.generation();
        if (valid)
            expansion->immediate = evaluator::immediate_call_from_form(value);
        pair.set_expansion(std::move(expansion));
        machine.step.kind = Step::Kind::Eval;
        return true;
    }
    case Continuation::EvaluateResult:
        machine.frames.pop_back();
        machine.step.kind = Step::Kind::Eval;
        return true;
    case Continuation::AtSource: {
        Value body = std::move(top.first);
        // The pop must come before switch_source, which looks at the frame below to see whether a
        // restoring frame is already pending. Nested source switches in tail position then share
        // one frame: going from A to B to C leaves a single frame holding A.
        machine.frames.pop_back();
        switch_source(evaluator, machine, value);
        machine.set_eval(std::move(body));
        return true;
    }
    case Continuation::RestoreSource:
        // The step is still a Return with its value untouched, so the loop delivers the same value
        // to the next frame down.
        evaluator.context().current_source = std::move(top.source);
        machine.frames.pop_back();
        return true;
    }
    // Each continuation returns from its case, so this is reached only when the frame holds a
    // value outside the enumeration.
    return machine.fail(msg::invalid_machine_frame);
}

} // namespace vorl::machine

namespace vorl::evaluator {

// Drives one machine from the given step until a Return finds no frame left, which is the result,
// or until a handler answers false, which is the failure.
Result<Value> Evaluator::run_step(machine::Step step, Ref<Scope> scope, uint64_t depth)
{
    using namespace machine;
    // Tested before this run is counted: with 199 runs active one more may start, with 200 it is
    // refused.
    if (nested_runs >= MAX_NESTED_RUNS)
        return Error(msg::depth_exceeded);
    NestedRun nesting;
    RefPtr<os::source::Source> saved_source = m_context.current_source;
    bool finished = false;
    Value result;
    std::string error;
    {
        // The inner block destroys the machine, with its frames and pool, before the source is put
        // back. The result or the message must therefore be moved out before the block ends.
        Machine machine(std::move(scope), depth);
        machine.step = std::move(step);
        bool ok = true;
        while (ok) {
            switch (machine.step.kind) {
            case Step::Kind::Return:
                if (machine.frames.empty()) {
                    // Both endings leave the loop by clearing ok, and finished tells a result from
                    // a failure.
                    finished = true;
                    ok = false;
                    break;
                }
                ok = deliver(*this, machine);
                break;
            case Step::Kind::Eval:
                ok = eval_form(*this, machine);
                break;
            case Step::Kind::Apply:
                ok = apply_step(*this, machine);
                break;
            case Step::Kind::Template:
                ok = run_template(*this, machine);
                break;
            case Step::Kind::Code:
                ok = eval_code(*this, machine);
                break;
            case Step::Kind::Fold:
                ok = fold_step(*this, machine);
                break;
            }
        }
        if (finished)
            result = std::move(machine.step.value);
        else
            error = std::move(machine.error);
    }
    // A failed run drops its frames undelivered, the RestoreSource ones included, so the caller's
    // source is put back here for either ending.
    m_context.current_source = std::move(saved_source);
    if (!finished)
        return Error(std::move(error));
    return result;
}

} // namespace vorl::evaluator
