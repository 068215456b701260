// Host machine throughput: a host-closure loop that per turn takes a branch
// (its test evaluated without a frame), calls itself in tail position and
// takes a cdr of its counter and a car of a list. Prints turns per second.
#include "bootstrap_reader/reader.h"
#include "cli/hooks.h"
#include "machine/step.h"
#include "value/bel_data.h"
#include "evaluator/evaluator.h"
#include "image_writer/image_writer.h"

#include <ctime>
#include <cstdio>
#include <cstdlib>

using namespace vorl;

namespace {

Value read(std::string_view text)
{
    vorl::bootstrap_reader::Reader reader(text);
    return MUST(reader.read_one());
}

} // namespace

int main(int argc, char** argv)
{
    cli::install_hooks();
    auto evaluator = image_writer::decode_heap(image_writer::seed_bindings()).evaluator;
    evaluator->bind_global(Name::make("loop"),
        MUST(evaluator->runtime_form(read("(vorl-closure (n x) (vorl-branch n (loop (cdr n) (car x)) x))"))));

    size_t const length = 1'000'000;
    size_t const rounds = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
    size_t const turns = length * rounds;
    evaluator->bind_global(Name::make("counter"), Value::repeated(length, Value::character('t')));
    Value cycle = Value::pair(Value::character('x'), Value());
    cycle.as_pair().set_car(cycle); // (car x) is x again
    evaluator->bind_global(Name::make("start"), cycle);

    Value form = read("(loop counter start)");
    // Processor time, so a busy machine does not distort the figure.
    std::clock_t began = std::clock();
    Result<Value> result = Value();
    for (size_t round = 0; round < rounds && result.ok(); ++round)
        result = evaluator->runtime_form(form);
    double seconds = double(std::clock() - began) / CLOCKS_PER_SEC;
    cycle.as_pair().set_car(Value());
    if (result.is_error()) {
        std::fprintf(stderr, "machine loop failed: %s\n", result.error().message.c_str());
        return 1;
    }
    std::printf("host-closure loop: %.1f million turns/s (%zu turns in %.3f s)\n", turns / seconds / 1e6, turns, seconds);
    return 0;
}
