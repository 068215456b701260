// Evaluators for the plan compiler's tests: the command-line image restored
// afresh (so a test may change its library), forms read with the library's
// Bel reader, and a printer that shows plans with their host closures named.
#pragma once

#include "compiled/activation.h"
#include "compiled/plan/planner.h"
#include "document/reading.h"
#include "evaluator/evaluator.h"
#include "evaluator/images.h"
#include "os/source.h"
#include "support/embedded.h"
#include "value/bel_data.h"
#include "value/pair.h"
#include "value/primitive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace vorl::testing_support {

// A fresh command-line evaluator; with [interpreted], restored while
// VORL_AOT_DISABLE is set, so that it has no native entries and no plans.
inline std::unique_ptr<evaluator::Evaluator> fresh_library(bool interpreted = false)
{
    if (interpreted)
        ::setenv("VORL_AOT_DISABLE", "1", 1);
    auto made = compiled::restore_library(MUST(os::source::Document::stdin_document()),
        MUST(evaluator::built_in_image(support::embedded::CLI_IMAGE)));
    if (interpreted)
        ::unsetenv("VORL_AOT_DISABLE");
    return MUST(std::move(made));
}

// [value] in Bel syntax, host closures shown as #<NAME> after the global
// bound to them, characters as \c.
inline std::string plan_text(evaluator::Evaluator& evaluator, Value const& value)
{
    switch (value.tag()) {
    case value::ValueTag::Nil:
        return "nil";
    case value::ValueTag::Symbol:
        return std::string(value.symbol_text());
    case value::ValueTag::Character:
        return value.as_character() < 128 ? std::string("\\") + char(value.as_character()) : "\\?";
    case value::ValueTag::Stream:
        return "<stream>";
    case value::ValueTag::Primitive:
        return "#<prim " + std::string(value::primitive_name(value.as_primitive())) + ">";
    case value::ValueTag::Closure:
        for (auto const& [name, bound] : evaluator.globals().map()) {
            if (value::identical(bound, value))
                return "#<" + std::string(name->text()) + ">";
        }
        return "#<closure>";
    case value::ValueTag::Pair:
        break;
    }
    std::string text = "(";
    text += plan_text(evaluator, value.car());
    Value const* rest = &value.cdr();
    for (; rest->is_pair(); rest = &rest->cdr())
        text.append(" ").append(plan_text(evaluator, rest->car()));
    if (!rest->is_nil())
        text.append(" . ").append(plan_text(evaluator, *rest));
    return text + ")";
}

class PlanTest : public ::testing::Test {
protected:
    PlanTest()
        : evaluator(fresh_library())
    {
    }

    Value read(std::string_view text) { return MUST(document::read_one(*evaluator, text)); }

    // Evaluates [text] as a top-level form; its value.
    Value run(std::string_view text) { return MUST(evaluator->evaluate_bel(read(text))); }

    Value context() { return *compiled::plan::planning_context(*evaluator); }

    // The plan make_public_plan answers for [text], printed; "none" for none.
    std::string top_plan(std::string_view text)
    {
        auto plan = compiled::plan::make_public_plan(*evaluator, read(text));
        return plan ? plan_text(*evaluator, *plan) : "none";
    }

    // The plan of [text] as a form with the locals [locals] in a tail
    // position: the plan, "decline" or "error: TEXT".
    std::string form_plan(std::string_view text, std::string_view locals = "nil")
    {
        auto answer = compiled::plan::public_plan_form(*evaluator, read(text), read(locals), Value(), context(),
            compiled::plan::plan_fuel(), value::symbol("t"));
        return planned(answer);
    }

    // A planner's answer: the plan of (PLAN . FUEL), "decline" for nil or
    // "error: TEXT".
    std::string planned(Result<Value> const& answer)
    {
        if (answer.is_error())
            return "error: " + answer.error().message;
        if (answer.value().is_nil())
            return "decline";
        return plan_text(*evaluator, answer.value().car());
    }

    // An answer that is a bare value, printed whole.
    std::string bare(Result<Value> const& answer)
    {
        if (answer.is_error())
            return "error: " + answer.error().message;
        return plan_text(*evaluator, answer.value());
    }

    std::unique_ptr<evaluator::Evaluator> evaluator;
};

} // namespace vorl::testing_support
