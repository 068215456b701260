// Compiled control forms: the shapes of host code that the machine decodes
// once and keeps beside the data.
//
// - Program: the compiled body of a host closure (a vorl-branch form, a
//   vorl-host-call form, or a call of a literal primitive on two operands).
// - TemplateCall: ((lit prim NAME) A B), whose operands may be templates too.
// - ImmediateCall::from_form: the ((lit prim NAME) (lit . X)) expansion of a
//   static-macro call site (the struct lives beside Value).
//
// Compiling never fails with an error: a form of another shape yields nothing
// and is evaluated as data. What compiled code depends on is flagged as
// library cells, so xar/xdr on those pairs raises the library-mutation count,
// and programs and template steps are used only while that count equals the
// stamp they were compiled at.
#pragma once

#include "evaluator/forward.h"
#include "evaluator/global_bindings.h"
#include "evaluator/scope.h"
#include "value/immediate_call.h"
#include "value/name.h"
#include "value/value.h"
#include "support/ref_counted.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorl::evaluator {

class TemplateCall;

// One operand of a template: its form, and the template it compiled to, if
// it is itself a template call.
struct TemplateOperand {
    Value expression;
    RefPtr<TemplateCall> nested;

    // Never fails: nested is TemplateCall::compile of [form].
    static TemplateOperand compile(Value const& form, unsigned& budget);
};

class TemplateCall : public RefCounted<TemplateCall> {
public:
    // ((lit prim NAME) A B) with exactly two operands, NAME a symbol; spends
    // one unit of [budget] (none left: no template). Flags the six pairs the
    // shape rests on. NAME is not looked up.
    static RefPtr<TemplateCall> compile(Value const& form, unsigned& budget);

    // The whole call, evaluated as data once the stamp is stale.
    Value form;
    // (lit prim NAME), applied to the operand values when the stamp goes
    // stale between the operands.
    Value operator_form;
    TemplateOperand first;
    TemplateOperand second;
    Ref<Name> primitive;

    // The primitive NAME resolved to, valid for one evaluator generation;
    // filled by the frame-free path.
    uint8_t resolved_id { ImmediateCall::UNRESOLVED };
    uint64_t resolved_generation { 0 };

    TemplateCall(Value form, Value operator_form, Ref<Name> primitive)
        : form(std::move(form))
        , operator_form(std::move(operator_form))
        , primitive(std::move(primitive))
    {
    }
};

// Templates one compiled body may hold, the outermost included: compiling
// recurses once per nested template, and bodies beyond this are rare enough
// to leave to the general evaluation path.
inline constexpr unsigned TEMPLATE_BUDGET = 64;

struct ControlForm {
    enum class Kind : uint8_t {
        HostCall,
        Branch,
        Template,
    };

    Kind kind;
    // HostCall: function, arguments. Branch: test, then, otherwise.
    Value first;
    Value second;
    Value third;
    // Template: the call, stamped like the enclosing program.
    RefPtr<TemplateCall> call;
    uint64_t stamp { 0 };

    Value const& function() const { return first; }
    Value const& arguments() const { return second; }
    Value const& test() const { return first; }
    Value const& then() const { return second; }
    Value const& otherwise() const { return third; }
};

// A branch arm decoded for the machine: a symbol (Variable), an atom other
// than a symbol (Constant), a call of a symbol other than the host forms with
// a proper operand list, whose operands are decoded the same way (Call; an
// operand only with one or two operands of its own, the calls the machine
// may evaluate without frames), or anything else, evaluated as data (Form).
// Compiling flags the spine of a Call, like a program's own pairs.
struct Code {
    enum class Kind : uint8_t {
        Form,
        Variable,
        Constant,
        Call,
    };

    Kind kind { Kind::Form };
    Value form;
    // Variable: the symbol's, Call: the head's Scope::name_bits, and the
    // scope index it was last found at (Scope::find_hinted).
    uint64_t bits { 0 };
    mutable uint32_t hint { 0 };
    // Call: the number of operands, and whether it is one Variable.
    uint32_t count { 0 };
    bool one_variable { false };
    // Variable: the symbol's, Call: the head's global cell, once found.
    mutable GlobalSite global;
    // Call: the operands.
    std::vector<Code> operands;

    static Code compile(Value const& form);
};

class Program : public RefCounted<Program> {
public:
    // The compiled form of a closure body, or nothing for any other shape.
    static RefPtr<Program> compile(Value const& body, uint64_t stamp);

    Program(ControlForm control, uint64_t stamp)
        : m_control(std::move(control))
        , m_stamp(stamp)
    {
        if (m_control.kind == ControlForm::Kind::Branch && m_control.test().is_symbol())
            m_test_bits = Scope::name_bits(m_control.test().as_name());
    }

    ControlForm const& control() const { return m_control; }
    uint64_t stamp() const { return m_stamp; }

    // A Branch whose test is a symbol: its Scope::name_bits, and the scope
    // index it was last found at.
    uint64_t test_bits() const { return m_test_bits; }
    uint32_t& test_hint() const { return m_test_hint; }
    GlobalSite& test_global() const { return m_test_global; }

    // The then (true) or else arm of a Branch, compiled on first use; only
    // while the stamp holds.
    [[gnu::always_inline]] Code const& arm(bool then) const
    {
        auto& arm = m_arms[then ? 0 : 1];
        if (!arm) [[unlikely]]
            return compile_arm(then);
        return *arm;
    }

private:
    [[gnu::noinline]] Code const& compile_arm(bool then) const;

    ControlForm m_control;
    uint64_t m_stamp { 0 };
    uint64_t m_test_bits { 0 };
    mutable uint32_t m_test_hint { 0 };
    mutable GlobalSite m_test_global;
    mutable std::unique_ptr<Code> m_arms[2];
};

// The immediate call of an expansion ((lit prim NAME) (lit . X)), or nothing.
std::optional<ImmediateCall> immediate_call_from_form(Value const& form);

} // namespace vorl::evaluator
