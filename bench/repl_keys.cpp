// Keystrokes in the document REPL: a session whose transcript holds 30
// example lines, then typing a line of 60 characters and erasing it again,
// many times over. Each key goes through the whole loop: decoding, the Bel
// event and view functions, and the redraw (into a sink that drops it). The
// time of a key is the time between two reads of the byte source. Prints the
// mean, the 99th percentile and the slowest key with the compiled library and
// without it, in wall time and in the thread's CPU time (which a loaded
// machine does not inflate).
#include "cli/hooks.h"
#include "repl/interact.h"
#include "repl/repl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <time.h>

using namespace vorl;

namespace {

using Clock = std::chrono::steady_clock;

double cpu_ms()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

class TimedKeys final : public repl::ByteSource {
public:
    explicit TimedKeys(std::string bytes)
        : m_bytes(bytes.begin(), bytes.end())
    {
    }

    Result<std::optional<uint8_t>> read() override
    {
        auto now = Clock::now();
        double cpu = cpu_ms();
        if (m_timing) {
            m_times.push_back(std::chrono::duration<double, std::milli>(now - m_last).count());
            m_cpu_times.push_back(cpu - m_last_cpu);
        }
        m_timing = m_timing || m_submitted;
        m_last = now;
        m_last_cpu = cpu;
        if (m_bytes.empty())
            return Error("keys ended");
        uint8_t byte = m_bytes.front();
        m_bytes.pop_front();
        // Keys are timed once the transcript is in: from the key after the
        // Enter that submits the paste.
        m_submitted = m_submitted || byte == '\r';
        return std::optional { byte };
    }

    std::vector<double> const& times() const { return m_times; }
    std::vector<double> const& cpu_times() const { return m_cpu_times; }

private:
    std::deque<uint8_t> m_bytes;
    std::vector<double> m_times;
    std::vector<double> m_cpu_times;
    Clock::time_point m_last;
    double m_last_cpu { 0 };
    bool m_submitted { false };
    bool m_timing { false };
};

class Discard final : public repl::TextSink {
public:
    Result<void> write(std::string_view) override { return {}; }
    Result<void> flush() override { return {}; }
    std::optional<size_t> columns() override { return 80; }
};

void report(char const* label, char const* clock, std::vector<double> times)
{
    double total = 0;
    for (double time : times)
        total += time;
    std::sort(times.begin(), times.end());
    std::printf("%s, %s: %zu keys, mean %.3f ms, p99 %.3f ms, slowest %.3f ms\n", label, clock, times.size(),
        total / static_cast<double>(times.size()), times[times.size() * 99 / 100], times.back());
}

int measure(char const* label, size_t rounds)
{
    auto prepared = repl::prepare("repl-start.vorl.md");
    if (prepared.is_error()) {
        std::fprintf(stderr, "%s\n", prepared.error().message.c_str());
        return 1;
    }
    std::string keys = "\x1b[200~";
    for (int line = 0; line < 30; ++line)
        keys += "'line-" + std::to_string(line) + "\n";
    keys += "\x1b[201~\r";
    for (size_t round = 0; round < rounds; ++round) {
        keys += std::string(60, 'a');
        keys += std::string(60, '\x7f');
    }
    TimedKeys source(keys + "\x04");
    Discard sink;
    auto run = repl::interact(*prepared.value().evaluator, prepared.value().state, source, sink);
    if (run.is_error()) {
        std::fprintf(stderr, "%s\n", run.error().message.c_str());
        return 1;
    }
    report(label, "wall", source.times());
    report(label, "cpu", source.cpu_times());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    cli::install_hooks();
    size_t rounds = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    if (measure("compiled library", rounds) != 0)
        return 1;
    ::setenv("VORL_AOT_DISABLE", "1", 1);
    return measure("interpreted (VORL_AOT_DISABLE=1)", rounds);
}
