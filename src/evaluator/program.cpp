/*
 * Decodes bodies written as Bel lists into structures for branches, host calls and nested
 * two-operand primitive calls. Program::compile picks the shape from the head and answers null for
 * a body it does not cover; the two arms are decoded apart from it, through Code, when compile_arm
 * is called. Each decoder checks the shape of a list before flagging its cells as library data. A
 * nested form that does not fit is kept as it stands and does not fail the form around it.
 */
#include "evaluator/program.h"

#include "value/pair.h"

namespace vorl::evaluator {

namespace {

// The NAME of an operator exactly (lit prim NAME), else null.
Name* literal_primitive_name(Value const& operator_form)
{
    if (!operator_form.is_pair() || !operator_form.car().is_symbol("lit"))
        return nullptr;
    Value const& rest = operator_form.cdr();
    if (!rest.is_pair() || !rest.car().is_symbol("prim"))
        return nullptr;
    Value const& last = rest.cdr();
    if (!last.is_pair() || !last.car().is_symbol() || !last.cdr().is_nil())
        return nullptr;
    return &last.car().as_name();
}

// The pairs of [form]'s top-level list when it holds exactly [count]
// operands after its head, else false.
bool has_operands(Value const& form, size_t count)
{
    // The loop is bounded by count, so a cyclic list ends too. With a count of 2, (f a b) passes,
    // while (f a), (f a b c) and (f a b . c) fail.
    Value const* tail = &form.cdr();
    for (size_t index = 0; index < count; ++index) {
        if (!tail->is_pair())
            return false;
        tail = &tail->cdr();
    }
    return tail->is_nil();
}

void flag_spine(Value const& form)
{
    // Callers check first that the list ends, as this loop keeps no visit marks.
    for (Value const* cell = &form; cell->is_pair(); cell = &cell->cdr())
        cell->as_pair().mark_library_cell();
}

bool is_special_head(Name const& name)
{
    for (char const* text : { "lit", "vorl-branch", "vorl-closure", "vorl-at-source", "vorl-host-call" }) {
        if (name.same_text(text))
            return true;
    }
    return false;
}

// [form] decoded as an arm ([level] 0) or an operand below one. An arm may
// call anything with up to OPERAND_LIMIT operands; an operand only with one
// or two, the calls the machine may evaluate without frames, nested at most
// CALL_LEVELS deep.
Code compile_code(Value const& form, unsigned level)
{
    constexpr size_t OPERAND_LIMIT = 64;
    constexpr unsigned CALL_LEVELS = 8;
    Code code;
    code.form = form;
    if (form.is_symbol()) {
        code.kind = Code::Kind::Variable;
        code.bits = Scope::name_bits(form.as_name());
        return code;
    }
    if (!form.is_pair()) {
        code.kind = Code::Kind::Constant;
        return code;
    }
    // A lit form stays a Form: it may be data a program holds, which is
    // never flagged.
    Value const& head = form.car();
    // Returning here leaves kind at its default with form set, which is how an undecoded form is
    // passed on. An arm is level 0, so nested calls are decoded down to level 8.
    if (level > CALL_LEVELS || !head.is_symbol() || is_special_head(head.as_name()))
        return code;
    // A proper operand list; a cyclic one stops at the bound.
    size_t count = 0;
    Value const* tail = &form.cdr();
    for (; tail->is_pair() && count <= OPERAND_LIMIT; tail = &tail->cdr())
        ++count;
    // A list of 65 or more operands stops the count at 65 and is refused. Below an arm, (f) and (f
    // a b c) stay undecoded, while (f a b) goes on.
    if (!tail->is_nil() || count > OPERAND_LIMIT || (level > 0 && (count == 0 || count > 2)))
        return code;
    flag_spine(form);
    code.kind = Code::Kind::Call;
    code.bits = Scope::name_bits(head.as_name());
    code.count = static_cast<uint32_t>(count);
    code.operands.reserve(count);
    for (tail = &form.cdr(); tail->is_pair(); tail = &tail->cdr())
        code.operands.push_back(compile_code(tail->car(), level + 1));
    code.one_variable = count == 1 && code.operands[0].kind == Code::Kind::Variable;
    return code;
}

} // namespace

Code Code::compile(Value const& form)
{
    return compile_code(form, 0);
}

Code const& Program::compile_arm(bool then) const
{
    auto& arm = m_arms[then ? 0 : 1];
    // Each call decodes again and replaces the stored Code, which ends references handed out
    // earlier for the same arm.
    arm = std::make_unique<Code>(Code::compile(then ? m_control.then() : m_control.otherwise()));
    return *arm;
}

TemplateOperand TemplateOperand::compile(Value const& form, unsigned& budget)
{
    return { form, TemplateCall::compile(form, budget) };
}

RefPtr<TemplateCall> TemplateCall::compile(Value const& form, unsigned& budget)
{
    if (budget == 0 || !form.is_pair())
        return nullptr;
    Value const& operator_form = form.car();
    Name* name = literal_primitive_name(operator_form);
    if (!name || !has_operands(form, 2))
        return nullptr;
    // One budget serves the whole tree: the outer call spends first, then the first operand's
    // subtree, then the second's. Once it is 0, the operands left keep their form with a null
    // call.
    --budget;
    flag_spine(form);
    flag_spine(operator_form);
    auto call = make_ref<TemplateCall>(form, operator_form, Ref<Name>(*name));
    call->first = TemplateOperand::compile(form.cdr().car(), budget);
    call->second = TemplateOperand::compile(form.cdr().cdr().car(), budget);
    return call;
}

RefPtr<Program> Program::compile(Value const& body, uint64_t stamp)
{
    if (!body.is_pair())
        return nullptr;
    Value const& head = body.car();
    if (head.is_symbol()) {
        ControlForm control;
        if (head.is_symbol("vorl-branch") && has_operands(body, 3)) {
            control.kind = ControlForm::Kind::Branch;
            control.third = body.cdr().cdr().cdr().car();
        } else if (head.is_symbol("vorl-host-call") && has_operands(body, 2)) {
            control.kind = ControlForm::Kind::HostCall;
        } else {
            return nullptr;
        }
        control.first = body.cdr().car();
        control.second = body.cdr().cdr().car();
        flag_spine(body);
        return make_ref<Program>(std::move(control), stamp);
    }
    // A head that is no symbol has to be a literal operator: ((lit prim join) a b) becomes a
    // template.
    unsigned budget = TEMPLATE_BUDGET;
    auto call = TemplateCall::compile(body, budget);
    if (!call)
        return nullptr;
    ControlForm control;
    control.kind = ControlForm::Kind::Template;
    control.call = std::move(call);
    control.stamp = stamp;
    return make_ref<Program>(std::move(control), stamp);
}

std::optional<ImmediateCall> immediate_call_from_form(Value const& form)
{
    if (!form.is_pair())
        return std::nullopt;
    Value const& rest = form.cdr();
    if (!rest.is_pair() || !rest.cdr().is_nil())
        return std::nullopt;
    Value const& operand = rest.car();
    if (!operand.is_pair() || !operand.car().is_symbol("lit"))
        return std::nullopt;
    Name* name = literal_primitive_name(form.car());
    if (!name)
        return std::nullopt;
    // ((lit prim car) (lit a b)) answers the whole operand (lit a b), its lit included, with the
    // name car.
    return ImmediateCall { operand, Ref<Name>(*name) };
}

} // namespace vorl::evaluator
