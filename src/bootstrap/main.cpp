// Program entry: collects the arguments and hands them to the command-line
// actions; prints "vorl: MESSAGE" and exits 1 on failure.
#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::fputs("usage: vorl [<file>] | --read '<expression>' | --eval '<expression>' ... | --eval-with <file> '<expression>' ... | --benchmark <file>\n", stderr);
    return 2;
}
