// Host arithmetic on whole numbers: processor time per call of the library's
// host +, -, <, and of a few compiled number rows, in the library image with
// the compiled library attached and, side by side, with it left interpreted
// (as VORL_AOT_DISABLE leaves it). Prints microseconds per call and the ratio.
#include "compiled/activation.h"
#include "evaluator/evaluator.h"
#include "evaluator/images.h"
#include "os/source.h"
#include "cli/hooks.h"
#include "support/embedded.h"
#include "value/bel_data.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

using namespace vorl;

namespace {

std::unique_ptr<evaluator::Evaluator> library(bool compiled)
{
    if (compiled)
        unsetenv("VORL_AOT_DISABLE");
    else
        setenv("VORL_AOT_DISABLE", "1", 1);
    auto image = MUST(evaluator::built_in_image(support::embedded::LIBRARY_IMAGE));
    auto made = MUST(compiled::restore_library(MUST(os::source::Document::stdin_document()), image));
    unsetenv("VORL_AOT_DISABLE");
    return made;
}

Value count(size_t n) { return Value::repeated(n, value::symbol("t")); }

// The whole number n, as the reader makes it.
Value whole(size_t n)
{
    return Value::list({ value::symbol("lit"), value::symbol("num"),
        Value::list({ value::symbol("+"), count(n), count(1) }), Value::list({ value::symbol("+"), Value(), count(1) }) });
}

struct Call {
    char const* label;
    char const* name;
    std::vector<Value> arguments;
};

// Microseconds of processor time per call of [call], run [times] times.
double microseconds(evaluator::Evaluator& evaluator, Call const& call, size_t times)
{
    std::clock_t began = std::clock();
    for (size_t i = 0; i < times; ++i) {
        auto result = evaluator.runtime_call(call.name, call.arguments);
        if (result.is_error()) {
            std::fprintf(stderr, "%s failed: %s\n", call.label, result.error().message.c_str());
            std::exit(1);
        }
    }
    return double(std::clock() - began) / CLOCKS_PER_SEC / double(times) * 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    cli::install_hooks();
    size_t const times = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
    auto fast = library(true);
    auto slow = library(false);
    Value budget = Value::repeated(512, Value());
    Call const calls[] = {
        { "(+ 377 233)", "+", { whole(377), whole(233) } },
        { "(- 15 2)", "-", { whole(15), whole(2) } },
        { "(< 99 100)", "vorl/whole-lt", { whole(99), whole(100) } },
        { "(* 12 13)", "*", { whole(12), whole(13) } },
        { "(+ 1/2 1/3)", "+", { MUST(fast->runtime_call("/", { whole(1), whole(2) })), MUST(fast->runtime_call("/", { whole(1), whole(3) })) } },
        { "print 127/128", "vorl/real-number-text", { MUST(fast->runtime_call("/", { whole(127), whole(128) })), Value::repeated(128, Value()) } },
        { "read 12.75", "vorl/decimal-reader-word", { value::text_value("12.75"), count(10) } },
        { "plan (+ 300 200)", "vorl/compiled-real-operation", { value::symbol("+"), whole(300), whole(200), budget } },
        { "gcd 512 384", "vorl/unary-gcd", { count(512), count(384) } },
    };
    std::printf("%-18s %12s %12s %8s\n", "call", "compiled us", "interp. us", "ratio");
    for (auto const& call : calls) {
        double f = microseconds(*fast, call, times);
        double s = microseconds(*slow, call, std::max<size_t>(times / 10, 1));
        std::printf("%-18s %12.2f %12.2f %8.1f\n", call.label, f, s, s / f);
    }
    return 0;
}
