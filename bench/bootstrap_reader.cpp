// Bootstrap reader throughput: reads a generated Bel text of about 16 MB (the
// shapes of library code: definitions with nested lists, quotes, square
// brackets, strings, characters and comments) and prints MB/s.
#include <chrono>
#include <cstdio>
#include <string>

#include "bootstrap_reader/reader.h"

using namespace vorl;

namespace {

// Stops at the first definition that brings the text to the wanted size, so the result runs over
// by less than one definition. The spare 512 bytes of capacity hold that excess without a
// reallocation.
std::string generate(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + 512);
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        // Numbers wrap at 997 (i = 1000 gives 3 again), so later definitions mostly look up names
        // the reader has already interned.
        auto const n = std::to_string(i % 997);
        text += "; definition " + n + "\n";
        text += "(def walk-" + n + " (xs (o acc nil))\n";
        text += "  (if (no xs) (rev acc)\n";
        text += "      (let (x . rest) xs\n";
        text += "        (walk-" + n + " rest (cons (list 'item x `(tag ,x) [cons _ x]) acc)))))\n";
        text += "(set label-" + n + " \"a string with \\\"quotes\\\" and words\" mark \\a space \\sp)\n";
    }
    return text;
}

} // namespace

int main()
{
    auto const text = generate(16 << 20);
    double best = 0;
    std::size_t forms = 0;
    for (int round = 0; round < 5; ++round) {
        auto const start = std::chrono::steady_clock::now();
        bootstrap_reader::Reader reader(text);
        forms = 0;
        for (;;) {
            // Trivia has to go before the end test: the text ends in a newline, and read_form
            // reports an error when it finds no form.
            reader.skip_trivia();
            if (reader.at_end())
                break;
            auto form = reader.read_form(0);
            if (form.is_error()) {
                std::fprintf(stderr, "bench_bootstrap_reader: %s\n", form.error().message.c_str());
                return 1;
            }
            ++forms;
        }
        std::chrono::duration<double> const elapsed = std::chrono::steady_clock::now() - start;
        // Here a megabyte is 2^20 bytes: 16 of them read in 0.1 s give 160 MB/s.
        auto const rate = static_cast<double>(text.size()) / (1 << 20) / elapsed.count();
        if (rate > best)
            best = rate;
    }
    std::printf("bootstrap reader: %.1f MB/s (%zu forms, %.1f MB, best of 5)\n", best, forms,
        static_cast<double>(text.size()) / (1 << 20));
}
