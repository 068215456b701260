// A planning evaluator and an interpreting one (restored with
// VORL_AOT_DISABLE), given the same forms: what each form did, its printed
// value or error and the bytes it wrote, must agree.
#pragma once

#include "capture.h"
#include "plan_fixture.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace vorl::testing_support {

// What a top-level form did: its printed value or error, and the bytes it
// wrote on the standard streams.
inline std::string outcome(evaluator::Evaluator& evaluator, Value const& form)
{
    std::string result;
    std::string written;
    {
        test_support::Capture out(1);
        test_support::Capture err(2);
        auto value = evaluator.evaluate_bel(form);
        if (value.ok()) {
            auto printed = evaluator.format_value(value.release_value());
            result = printed.ok() ? "value " + printed.value() : "unprintable " + printed.error().message;
        } else {
            result = "error " + value.error().message;
        }
        written = out.take() + "|" + err.take();
    }
    return result + " [" + written + "]";
}

class Twins {
public:
    Twins()
        : m_planned(fresh_library())
        , m_interpreted(fresh_library(true))
    {
    }

    evaluator::Evaluator& planned() { return *m_planned; }

    // [text] read by each evaluator, before a change that may stop its
    // reader.
    struct Forms {
        std::string text;
        Value planned;
        Value interpreted;
    };
    Forms read(std::string_view text)
    {
        return { std::string(text), MUST(document::read_one(*m_planned, text)),
            MUST(document::read_one(*m_interpreted, text)) };
    }

    // Evaluates the forms in both; the two outcomes must agree.
    void both(Forms const& forms)
    {
        std::string planned = outcome(*m_planned, forms.planned);
        ::setenv("VORL_AOT_DISABLE", "1", 1);
        std::string interpreted = outcome(*m_interpreted, forms.interpreted);
        ::unsetenv("VORL_AOT_DISABLE");
        EXPECT_EQ(planned, interpreted) << forms.text;
    }
    void both(std::string_view text) { both(read(text)); }

    // Evaluates [text] in the planning evaluator only, where a sampled run
    // leaves the comparison out: the plan still runs, its outcome unchecked.
    void planned_only(std::string_view text) { outcome(*m_planned, MUST(document::read_one(*m_planned, text))); }

private:
    std::unique_ptr<evaluator::Evaluator> m_planned;
    std::unique_ptr<evaluator::Evaluator> m_interpreted;
};

} // namespace vorl::testing_support
