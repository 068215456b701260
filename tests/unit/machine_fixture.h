// An evaluator decoded from a written image whose globals are the primitives,
// bootstrap-primitives, t, o and a static quote macro, with helpers to read, run and compare Bel forms.
#pragma once

#include "bootstrap_reader/reader.h"
#include "value/syntax.h"
#include "machine/step.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"
#include "value/primitive.h"
#include "image_writer/image_writer.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

namespace vorl::testing_support {

// Runs every form of [text] on [evaluator]; a form that fails to read or to
// run fails the test, naming [file] and the line.
inline void run_forms(evaluator::Evaluator& evaluator, std::string const& text, char const* file)
{
    bootstrap_reader::Reader reader(text);
    for (;;) {
        reader.skip_trivia();
        if (reader.at_end())
            return;
        auto form = reader.read_form();
        ASSERT_FALSE(form.is_error()) << file << ": " << form.error().message;
        auto value = evaluator.runtime_form(form.release_value());
        ASSERT_FALSE(value.is_error()) << file << " line " << reader.line() << ": " << value.error().message;
    }
}

// A store into a pair, as xar or xdr make it: raises the evaluator generation,
// and the library-mutation count too when [library] flags the pair as
// library data.
inline void note_store(evaluator::Evaluator& evaluator, bool library = false)
{
    Value cell = Value::pair(Value(), Value());
    if (library)
        cell.as_pair().mark_library_cell();
    evaluator.note_pair_store(cell.as_pair());
}

// Plain Bel syntax for test diagnostics (small values only).
inline std::string show(Value const& value)
{
    switch (value.tag()) {
    case value::ValueTag::Nil: return "nil";
    case value::ValueTag::Symbol: return std::string(value.symbol_text());
    case value::ValueTag::Character: return "\\" + std::to_string(uint32_t(value.as_character()));
    case value::ValueTag::Stream: return "<stream>";
    case value::ValueTag::Closure: return "<closure>";
    case value::ValueTag::Primitive: return "<prim " + std::string(value::primitive_name(value.as_primitive())) + ">";
    case value::ValueTag::Pair: break;
    }
    std::string text = "(" + show(value.car());
    Value const* rest = &value.cdr();
    for (int shown = 0; rest->is_pair() && shown < 50; ++shown, rest = &rest->cdr())
        text += " " + show(rest->car());
    if (!rest->is_nil())
        text += " . " + show(*rest);
    return text + ")";
}

// A form and its expected value, or the message it fails with.
struct Case {
    char const* form;
    char const* expected;
};

class MachineTest : public ::testing::Test {
protected:
    // The seed image (primitives, t, o, bootstrap-primitives) plus quote,
    // defined with host forms and carried through a second image.
    MachineTest()
    {
        auto seed = image_writer::decode_heap(image_writer::seed_bindings());
        evaluator = std::move(seed.evaluator);
        // (quote X) expands to ((lit prim cdr) (lit . X)).
        MUST(run("(vorl-bind (car (cdr (lit quote))) (join (car (lit lit)) (join (car (cdr (lit static-mac))) (join "
                 "(vorl-closure (x) (join (lit prim cdr) (join (join (car (lit lit)) x) nil))) nil))))"));
        std::vector<image_writer::Binding> bindings;
        for (auto const& [name, value] : evaluator->globals().map())
            bindings.emplace_back(name, value);
        evaluator = std::move(image_writer::decode_heap(bindings).evaluator);
    }

    static Value read(std::string_view text)
    {
        vorl::bootstrap_reader::Reader reader(text);
        return MUST(reader.read_one());
    }

    Result<Value> run(std::string_view text) { return evaluator->runtime_form(read(text)); }

    Result<Value> run_at(Value form, uint64_t depth)
    {
        return evaluator->run_step(machine::Step::evaluating(std::move(form)), make_ref<evaluator::Scope>(), depth);
    }

    void bind(std::string_view name, Value value) { evaluator->bind_global(Name::make(name), std::move(value)); }
    void define(std::string_view name, std::string_view text) { bind(name, MUST(run(text))); }
    Value global(std::string_view name) { return *evaluator->globals().find(name); }

    // The value of [text] is structurally equal to the form [expected].
    ::testing::AssertionResult gives(std::string_view text, std::string_view expected)
    {
        auto result = run(text);
        if (result.is_error())
            return ::testing::AssertionFailure() << text << " failed: " << result.error().message;
        if (!value::structurally_equal(result.value(), read(expected)))
            return ::testing::AssertionFailure() << text << " gave " << show(result.value()) << ", not " << expected;
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult fails(std::string_view text, std::string_view message)
    {
        auto result = run(text);
        if (result.ok())
            return ::testing::AssertionFailure() << text << " gave " << show(result.value());
        if (result.error().message != message)
            return ::testing::AssertionFailure() << text << " failed with " << result.error().message;
        return ::testing::AssertionSuccess();
    }

    void expect_values(std::span<Case const> cases)
    {
        for (auto const& c : cases)
            EXPECT_TRUE(gives(c.form, c.expected));
    }

    void expect_failures(std::span<Case const> cases)
    {
        for (auto const& c : cases)
            EXPECT_TRUE(fails(c.form, c.expected));
    }

    std::unique_ptr<evaluator::Evaluator> evaluator;
};

} // namespace vorl::testing_support
