// Compiled control forms: which bodies compile to what, which pairs that
// flags as library cells, the template budget, and immediate calls.
#include "value/pair.h"
#include "bootstrap_reader/reader.h"
#include "evaluator/program.h"
#include "value/bel_data.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace vorl;
using evaluator::ControlForm;
using evaluator::Program;

namespace {

Value read(std::string_view text) { return MUST(vorl::bootstrap_reader::Reader(text).read_one()); }

// The library-flagged pairs of [form], walked through car and cdr.
size_t flagged_pairs(Value const& form)
{
    // An explicit work list replaces recursion. A pair reached by two paths is counted twice and a
    // cyclic form would never finish, so callers pass freshly built trees.
    size_t count = 0;
    std::vector<Value> work { form };
    while (!work.empty()) {
        Value value = std::move(work.back());
        work.pop_back();
        if (!value.is_pair())
            continue;
        count += value.as_pair().is_library_cell();
        work.push_back(value.car());
        work.push_back(value.cdr());
    }
    return count;
}

} // namespace

TEST(Program, CompilesBranchesHostCallsAndTemplates)
{
    struct Case {
        char const* body;
        // Empty when the body must not compile.
        std::optional<ControlForm::Kind> kind;
        size_t flagged; // the shape's own pairs, never the operands'
    };
    // The counts follow from the list shapes. A branch is a list of four, so 4 pairs; a host call
    // is a list of three. A template has 3 pairs in the outer list and 3 in (lit prim join), so 6,
    // and a nested one adds 6 more for 12. The pairs of (car b) are an operand's and stay out. An
    // unknown name such as frobnicate still compiles, because the name is not looked up at this
    // point.
    Case const cases[] = {
        { "(vorl-branch (id a b) (car x) c)", ControlForm::Kind::Branch, 4 },
        { "(vorl-branch a b)", std::nullopt, 0 },
        { "(vorl-branch a b c d)", std::nullopt, 0 },
        { "(vorl-branch a b . c)", std::nullopt, 0 },
        { "(vorl-host-call f (list a))", ControlForm::Kind::HostCall, 3 },
        { "(vorl-host-call f args . x)", std::nullopt, 0 },
        { "(join a b)", std::nullopt, 0 },
        { "x", std::nullopt, 0 },
        { "((lit prim join) a (car b))", ControlForm::Kind::Template, 6 },
        { "((lit prim join) a ((lit prim join) b nil))", ControlForm::Kind::Template, 12 },
        { "((lit prim frobnicate) a b)", ControlForm::Kind::Template, 6 },
        { "((lit prim join) a)", std::nullopt, 0 },
        { "((lit prim join) a b c)", std::nullopt, 0 },
        { "((lit prim join x) a b)", std::nullopt, 0 },
        { "((lit prim \"join\") a b)", std::nullopt, 0 },
        { "((lit clo join) a b)", std::nullopt, 0 },
    };
    for (auto const& test : cases) {
        Value body = read(test.body);
        auto program = Program::compile(body, 7);
        // This has to be an ASSERT: the code below dereferences test.kind whenever a program came
        // back.
        ASSERT_EQ(bool(program), test.kind.has_value()) << test.body;
        // Rejected bodies expect 0, so compile must not leave flags behind on a form it gives up
        // on.
        EXPECT_EQ(flagged_pairs(body), test.flagged) << test.body;
        if (!program)
            continue;
        EXPECT_EQ(program->stamp(), 7u);
        auto const& control = program->control();
        EXPECT_EQ(control.kind, *test.kind) << test.body;
        if (control.kind == ControlForm::Kind::Template) {
            EXPECT_EQ(control.stamp, 7u);
            // The call keeps the body itself, not a copy, and its primitive is still unresolved
            // after compiling.
            EXPECT_EQ(control.call->form.object(), body.object());
            EXPECT_EQ(control.call->resolved_id, value::ImmediateCall::UNRESOLVED);
        }
    }

    // The nested template is the second operand; the first stays an expression.
    auto nested = Program::compile(read("((lit prim join) a ((lit prim join) b nil))"), 0);
    // The reference points into nested, which has to outlive it.
    auto const& call = *nested->control().call;
    EXPECT_EQ(call.primitive->text(), "join");
    EXPECT_FALSE(call.first.nested);
    EXPECT_TRUE(call.first.expression.is_symbol("a"));
    ASSERT_TRUE(call.second.nested);
    EXPECT_TRUE(call.second.nested->first.expression.is_symbol("b"));
}

TEST(Program, SixtyFourTemplatesPerBody)
{
    // ((lit prim join) a ((lit prim join) a ( ... nil))), 70 calls deep.
    Value body;
    // Built from the inside out, starting from nil. The head is read anew on each pass so that the
    // calls share no pairs; flagged_pairs would otherwise meet flagged heads again and the total
    // would prove nothing.
    for (int i = 0; i < 70; ++i)
        body = Value::list({ read("(lit prim join)"), value::symbol("a"), body });
    auto program = Program::compile(body, 0);
    ASSERT_TRUE(program);
    // Starts at 1 for the outermost call; the loop then follows the second operand down until it
    // is a plain expression.
    size_t compiled = 1;
    for (auto const* call = program->control().call.ptr(); call->second.nested; call = call->second.nested.ptr())
        ++compiled;
    // The budget is spent from the outside in: of the 70 calls the outer 64 compile, and the inner
    // 6 remain an expression in the last one's second operand.
    EXPECT_EQ(compiled, 64u);
    // That makes 384 flagged pairs out of 420; the 36 pairs of the inner 6 calls stay unflagged.
    EXPECT_EQ(flagged_pairs(body), 64u * 6);
}

TEST(Program, ImmediateCallsNeedOneLiteralOperand)
{
    struct Case {
        char const* form;
        bool immediate;
    };
    // The operand must be a pair headed by lit; quote is not accepted in its place, and neither is
    // a bare cdr as the head. The dotted row reads as ((lit prim cdr) lit . x), so its second
    // element is the symbol lit and not a literal.
    Case const cases[] = {
        { "((lit prim cdr) (lit . x))", true },
        { "((lit prim car) (lit))", true },
        { "((lit prim cdr) (quote x))", false },
        { "((lit prim cdr) x)", false },
        { "((lit prim cdr) (lit . x) y)", false },
        { "((lit prim cdr) . (lit . x))", false },
        { "((lit prim) (lit . x))", false },
        { "(cdr (lit . x))", false },
    };
    for (auto const& test : cases) {
        Value form = read(test.form);
        auto call = evaluator::immediate_call_from_form(form);
        ASSERT_EQ(call.has_value(), test.immediate) << test.form;
        // Unlike Program::compile, recognising an immediate call marks no pairs.
        EXPECT_EQ(flagged_pairs(form), 0u) << test.form;
        if (!call)
            continue;
        // The operand is the very value in the form, not a copy.
        EXPECT_EQ(call->operand.object(), form.cdr().car().object());
        EXPECT_EQ(call->resolved, value::ImmediateCall::UNRESOLVED);
    }
    EXPECT_EQ(evaluator::immediate_call_from_form(read("((lit prim cdr) (lit . x))"))->primitive->text(), "cdr");
}
