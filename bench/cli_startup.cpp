// Whole-process cost of the smallest command lines: `vorl --eval t` (routing
// through the router image, restoring the command-line image, reading,
// evaluating and printing one value) and `vorl -x` (routing alone, answered
// with the usage line). Given a baseline program (bench/startup_ratios.sh
// builds an empty statically linked C program), it also reports each command
// line's time as a multiple of the baseline's.
//
// The command lines run interleaved, one run of each per round, so a busy
// machine slows all of them alike, and in a new order each round, since a
// run is slower right after a larger one (caches and freed memory): a fixed
// order would favour the command that follows the baseline. Each figure is
// the median of the rounds, since a start-up time is dominated by noise
// spikes, and the fastest run is shown beside it.
//
// usage: bench_cli_startup [VORL [BASELINE]]; VORL defaults to the vorl built
// next to this benchmark (build/vorl for build/bench/bench_cli_startup).
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <numeric>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string default_program()
{
    char path[PATH_MAX];
    auto length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "vorl";
    std::string self(path, static_cast<size_t>(length));
    return self.substr(0, self.rfind('/')) + "/../vorl";
}

struct CommandLine {
    std::string label;
    std::vector<std::string> arguments;
    int expected_status;
    std::vector<double> times;
};

// Seconds for one run, or a negative number when the run failed.
double run_once(CommandLine const& command)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> arguments;
    for (auto const& argument : command.arguments)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t child;
    int spawned = ::posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == command.expected_status ? seconds : -1;
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    std::string program = argc > 1 ? argv[1] : default_program();
    std::vector<CommandLine> commands;
    if (argc > 2)
        commands.push_back({ "baseline", { argv[2] }, 0, {} });
    commands.push_back({ "vorl --eval t", { program, "--eval", "t" }, 0, {} });
    commands.push_back({ "vorl -x", { program, "-x" }, 2, {} });

    constexpr int ROUNDS = 101;
    std::vector<size_t> order(commands.size());
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 shuffler(1);
    for (int round = 0; round < ROUNDS; ++round) {
        std::shuffle(order.begin(), order.end(), shuffler);
        for (auto index : order) {
            auto& command = commands[index];
            double seconds = run_once(command);
            if (seconds < 0) {
                std::fprintf(stderr, "%s failed\n", command.label.c_str());
                return 1;
            }
            command.times.push_back(seconds);
        }
    }
    double baseline = argc > 2 ? median(commands[0].times) : 0;
    for (auto const& command : commands) {
        double middle = median(command.times);
        std::printf("%-14s median %6.2f ms, fastest %6.2f ms", command.label.c_str(), middle * 1e3,
            *std::min_element(command.times.begin(), command.times.end()) * 1e3);
        if (baseline > 0)
            std::printf(", %5.2f times the baseline", middle / baseline);
        std::printf("\n");
    }
    return 0;
}
