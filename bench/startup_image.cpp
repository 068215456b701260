// Decode throughput of startup images: builds a library-like heap of about
// 35,000 nodes and 600 KB (sited list structure, a few thousand distinct
// symbols, strings, host closures on mostly empty scopes, cached quote
// expansions), writes it once and decodes it repeatedly.
#include "value/host_expansion.h"
#include "cli/hooks.h"
#include "value/pair.h"
#include "value/bel_data.h"
#include "evaluator/closure.h"
#include "evaluator/startup_image.h"
#include "os/source_site.h"
#include "image_writer/image_writer.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace vorl;

namespace {

// A deterministic generator, so every run measures the same image.
struct Random {
    // Must not be zero: the shifts and exclusive ors in below would then yield zero forever.
    uint64_t state { 0x9e3779b97f4a7c15 };
    // Steps the state, then reduces it to 0 .. bound - 1. The bound is a divisor, so it must not
    // be zero.
    uint32_t below(uint32_t bound)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state % bound);
    }
};

// Draws names and sites from two fixed pools, so the 310 definitions share many nodes. The order
// of the random draws decides the heap; adding or moving one changes all that follow and makes
// figures incomparable with earlier runs.
std::vector<image_writer::Binding> library_like_heap()
{
    Random random;
    std::vector<Value> names;
    for (int i = 0; i < 3000; ++i)
        names.push_back(value::symbol("library-name-" + std::to_string(i)));
    char const* sources[] = { "bel.vorl.md", "vorl.vorl.md", "repl-reader.vorl.md", "base.bel" };
    std::vector<RefPtr<os::source::SourceSite>> sites;
    // Four sources of 400 lines each give a pool of 1,600 sites.
    for (auto const* name : sources) {
        for (uint64_t line = 1; line <= 400; ++line)
            sites.push_back(make_ref<os::source::SourceSite>(line, MUST(os::source::Source::bundled(name))));
    }
    auto lit_prim_cdr = Value::list({ value::symbol("lit"), value::symbol("prim"), value::symbol("cdr") });
    auto quote_macro = Value::list({ value::symbol("lit"), value::symbol("static-mac"), names[0] });

    std::vector<image_writer::Binding> bindings;
    for (int definition = 0; definition < 310; ++definition) {
        // One site is drawn per definition and put on the pairs of all six of its calls.
        auto const& site = sites[random.below(uint32_t(sites.size()))];
        // A body of nested calls, every pair carrying its line's site.
        std::vector<Value> forms;
        for (int form = 0; form < 6; ++form) {
            std::vector<Value> call { names[random.below(3000)] };
            for (int operand = 0; operand < 3; ++operand)
                call.push_back(names[random.below(3000)]);
            // The first of the six calls gets an extra operand, a quote form with its expansion
            // already cached; the second and third get a string instead.
            if (form == 0) {
                Value quoted = names[random.below(3000)];
                Value quote = Value::with_source(Value::list({ value::symbol("quote"), quoted }), Ref<os::source::SourceSite>(*site));
                // For a quoted x this is ((lit prim cdr) (lit . x)): the literal pair evaluates to
                // itself and its cdr is x.
                Value expansion = Value::list({ lit_prim_cdr, Value::pair(value::symbol("lit"), quoted) });
                quote.as_pair().set_expansion(std::make_unique<value::HostExpansion>(
                    value::HostExpansion { quote_macro, expansion, 0, evaluator::immediate_call_from_form(expansion) }));
                quote.as_pair().set_expansion_valid(true);
                call.push_back(quote);
            }
            if (form == 1 || form == 2)
                call.push_back(value::text_value("a literal string of some length"));
            Value list;
            // Goes from the last element to the first, because each new pair takes the list built
            // so far as its tail.
            for (auto it = call.rbegin(); it != call.rend(); ++it)
                list = Value::with_source(Value::pair(*it, list), Ref<os::source::SourceSite>(*site));
            forms.push_back(list);
        }
        Value body = value::list(std::move(forms));
        auto scope = make_ref<evaluator::Scope>();
        // True for 0, 50, ... 300, so seven of the 310 scopes hold a binding and the others stay
        // empty.
        if (definition % 50 == 0)
            scope->insert(Name::make("captured"), names[definition]);
        Value closure = Value::closure(make_ref<evaluator::Closure>(Value::list({ names[1], names[2] }), body, scope));
        bindings.push_back({ Name::make("definition-" + std::to_string(definition)), closure });
    }
    return bindings;
}

} // namespace

int main()
{
    cli::install_hooks();
    auto bindings = library_like_heap();
    auto image = MUST(image_writer::encode(Value(), bindings, {}));
    // Puts four bytes together with the lowest first, so the result depends on neither the host's
    // byte order nor the alignment of the offset. Bytes 54, 1, 0, 0 read as 54 + 256 = 310.
    auto word_at = [&](size_t offset) {
        return uint32_t(image[offset]) | uint32_t(image[offset + 1]) << 8 | uint32_t(image[offset + 2]) << 16
            | uint32_t(image[offset + 3]) << 24;
    };
    // The node count follows the magic, the root and the binding records.
    uint32_t nodes = word_at(12 + 8 * size_t(word_at(8)));

    auto document = MUST(os::source::Document::stdin_document());
    constexpr int rounds = 200;
    double best = 1e9;
    double total = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        // The decoded result lives until the end of the loop body, after the time has been taken,
        // so destroying it is not measured.
        auto startup = MUST(evaluator::Evaluator::decode_startup(document, image));
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
        total += seconds;
    }
    double mean = total / rounds;
    std::printf("image: %zu bytes, %u nodes\n", image.size(), nodes);
    std::printf("decode: best %.3f ms, mean %.3f ms\n", best * 1e3, mean * 1e3);
    // Megabytes are 10^6 bytes here: 600,000 bytes at a mean of 2 ms give 300 MB/s.
    std::printf("throughput: %.1f MB/s, %.2f M nodes/s (mean)\n", image.size() / mean / 1e6, nodes / mean / 1e6);
}
