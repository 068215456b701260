// Reading streams on the host: rdc of 1,000 characters and read of a 600-byte
// file of symbols, each through the host replacement (vorl/try-reader, as the
// guarded library call runs it) and through the Bel definitions (the library
// snapshot's record of read, rdc, peek and bitc withheld, the rest of the
// compiled library on). Prints processor seconds side by side and their ratio;
// the Bel side reads a shorter input and is scaled, as it takes seconds a
// character. usage: bench_stream_reader [BEL-CHARACTERS] (default 20)
#include "compiled/activation.h"
#include "document/reading.h"
#include "evaluator/evaluator.h"
#include "evaluator/images.h"
#include "evaluator/library.h"
#include "os/source.h"
#include "cli/hooks.h"
#include "support/embedded.h"
#include "value/bel_data.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vorl;

namespace {

evaluator::Evaluator* library;

Value evaluate(std::string const& text)
{
    return MUST(library->evaluate_bel(MUST(document::read_one(*library, text))));
}

double seconds_since(std::clock_t began) { return double(std::clock() - began) / CLOCKS_PER_SEC; }

// Processor seconds of evaluating [text] with the host replacement withheld.
double by_definitions(std::string const& text)
{
    auto saved = library->library().closures;
    std::erase_if(library->library().closures, [](auto const& entry) {
        auto name = entry.second.name;
        return name == "read" || name == "rdc" || name == "peek" || name == "bitc";
    });
    std::clock_t began = std::clock();
    evaluate(text);
    double seconds = seconds_since(began);
    library->library().closures = std::move(saved);
    return seconds;
}

std::string quoted(std::string const& path) { return "\"" + path + "\""; }

void write(std::string const& path, std::string const& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// One list of symbols, 600 bytes with the blanks that pad it.
std::string symbols_text(size_t size)
{
    static char const* const syllables[] = { "ka", "lo", "mi", "nu", "re", "sa", "ti", "vo" };
    std::string text = "(";
    for (size_t i = 0;; ++i) {
        std::string word = std::string(syllables[i % 8]) + syllables[(i * 3 + 1) % 8];
        if (i % 5 == 2)
            word += std::string("-") + syllables[(i * 7) % 8];
        if (i % 7 == 3)
            word += std::to_string(i % 10);
        if (text.size() + word.size() + 2 > size)
            break;
        text += word + " ";
    }
    text.back() = ')';
    return text + std::string(size - text.size(), ' ');
}

} // namespace

int main(int argc, char** argv)
{
    size_t const bel_characters = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    cli::install_hooks();
    library = MUST(compiled::restore_library(MUST(os::source::Document::stdin_document()),
                       MUST(evaluator::built_in_image(support::embedded::CLI_IMAGE))))
                  .release();
    char pattern[] = "/tmp/vorl-bench-streams-XXXXXX";
    std::string const directory = ::mkdtemp(pattern);
    std::string const characters = directory + "/characters";
    std::string const symbols = directory + "/symbols";

    // rdc: the host replacement applied as the guarded call applies it.
    write(characters, std::string(1000, 'x'));
    evaluate("(set vorl-bench-stream (open " + quoted(characters) + " 'in))");
    Value const call = MUST(document::read_one(*library, "(list 'rdc (list vorl-bench-stream))"));
    Value const arguments = MUST(library->evaluate_bel(call));
    Value const globe = *library->globals().find("globe");
    std::clock_t began = std::clock();
    for (int i = 0; i < 1000; ++i)
        MUST(library->runtime_call("vorl/try-reader", { arguments.car(), arguments.cdr().car(), Value(), globe }));
    double const host_rdc = seconds_since(began);
    write(characters, std::string(bel_characters, 'x'));
    std::string const loop = "(let s (open " + quoted(characters) + " 'in) (map (fn (_) (rdc s)) " + quoted(std::string(bel_characters, 'n'))
        + "))";
    double const bel_rdc = by_definitions(loop) * 1000 / bel_characters;
    std::printf("rdc of 1000 characters      host %.4f s   definitions %.1f s (scaled from %zu)   ratio %.0f\n", host_rdc, bel_rdc,
        bel_characters, bel_rdc / host_rdc);

    // read: the whole call, as a program writes it.
    write(symbols, symbols_text(600));
    int const rounds = 20;
    began = std::clock();
    for (int i = 0; i < rounds; ++i)
        evaluate("(from " + quoted(symbols) + " (read))");
    double const host_read = seconds_since(began) / rounds;
    began = std::clock();
    for (int i = 0; i < rounds; ++i)
        evaluate("(from " + quoted(symbols) + " t)");
    double const host_from = seconds_since(began) / rounds;
    std::string const shorter = symbols_text(bel_characters);
    write(symbols, shorter);
    double const bel_read = by_definitions("(from " + quoted(symbols) + " (read))") * 600 / shorter.size();
    std::printf("(from F (read)), 600 bytes  host %.4f s (%.4f s of it from and t)   definitions %.1f s (scaled from %zu)   "
                "ratio %.0f\n",
        host_read, host_from, bel_read, shorter.size(), bel_read / host_read);

    ::unlink(characters.c_str());
    ::unlink(symbols.c_str());
    ::rmdir(directory.c_str());
    return 0;
}
