// Whole-process cost of the smallest command line, `vorl --eval t`: routing
// through the router image, restoring the command-line evaluator image,
// reading, evaluating and printing one value. Reports the median and the
// fastest of many runs, since a start-up time is dominated by noise spikes.
//
// The program to time is the first argument, else the vorl built next to
// this benchmark (build/vorl for build/bench/bench_cli_startup).
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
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

// Seconds for one run, or a negative number when the run failed.
double run_once(std::string const& program)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* arguments[] = { const_cast<char*>(program.c_str()), const_cast<char*>("--eval"), const_cast<char*>("t"), nullptr };
    auto start = std::chrono::steady_clock::now();
    pid_t child;
    int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string program = argc > 1 ? argv[1] : default_program();
    constexpr int RUNS = 41;
    std::vector<double> times;
    for (int run = 0; run < RUNS; ++run) {
        double seconds = run_once(program);
        if (seconds < 0) {
            std::fprintf(stderr, "%s --eval t failed\n", program.c_str());
            return 1;
        }
        times.push_back(seconds);
    }
    std::sort(times.begin(), times.end());
    std::printf("vorl --eval t: median %.2f ms, fastest %.2f ms over %d runs\n", times[RUNS / 2] * 1e3, times[0] * 1e3, RUNS);
    return 0;
}
