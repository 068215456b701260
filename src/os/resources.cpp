#include "os/resources.h"

#include "os/output.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace vorl::os::resources {

namespace {

constexpr std::size_t RESERVE_SIZE = 1 << 20;

char* g_reserve = nullptr;
std::array<Hook, 8> g_hooks {};
std::size_t g_hook_count = 0;
bool g_ending = false;

void handle_failed_allocation()
{
    out_of_memory();
}

} // namespace

void occupy_standard_descriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened < 0)
            continue;
        // The lowest free descriptor is [fd] itself, as the lower ones are open.
        if (opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void install_out_of_memory_handler()
{
    if (!g_reserve)
        g_reserve = new char[RESERVE_SIZE];
    std::set_new_handler(handle_failed_allocation);
}

void set_reserve_aside()
{
    if (!g_reserve)
        g_reserve = new (std::nothrow) char[RESERVE_SIZE];
}

void on_out_of_memory(Hook hook)
{
    if (g_hook_count < g_hooks.size())
        g_hooks[g_hook_count++] = hook;
}

void out_of_memory()
{
    // A hook or the flush that runs out of memory again comes straight here.
    if (!g_ending) {
        g_ending = true;
        delete[] g_reserve;
        g_reserve = nullptr;
        for (std::size_t index = g_hook_count; index > 0; --index)
            g_hooks[index - 1]();
        (void)output::flush();
    }
    static constexpr char message[] = "vorl: out of memory\n";
    (void)!::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(1);
}

} // namespace vorl::os::resources
