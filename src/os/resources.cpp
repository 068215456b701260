#include "os/resources.h"

#include "os/output.h"
#include "support/messages.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace vorl::os::resources {

namespace {

constexpr std::size_t RESERVE_SIZE = 1 << 20;

// Address space held back for the way out when memory runs out. It is taken
// straight from the system and never written, so it costs no page until it is
// given back.
void* g_reserve = nullptr;
std::array<Hook, 8> g_hooks {};
std::size_t g_hook_count = 0;
bool g_ending = false;

void handle_failed_allocation()
{
    out_of_memory();
}

void* take_reserve()
{
    void* reserve = ::mmap(nullptr, RESERVE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return reserve == MAP_FAILED ? nullptr : reserve;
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
        g_reserve = take_reserve();
    if (!g_reserve)
        out_of_memory();
    std::set_new_handler(handle_failed_allocation);
}

void set_reserve_aside()
{
    if (!g_reserve)
        g_reserve = take_reserve();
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
        if (g_reserve)
            ::munmap(g_reserve, RESERVE_SIZE);
        g_reserve = nullptr;
        for (std::size_t index = g_hook_count; index > 0; --index)
            g_hooks[index - 1]();
        (void)output::flush();
    }
    (void)!::write(STDERR_FILENO, msg::out_of_memory, sizeof msg::out_of_memory - 1);
    ::_exit(1);
}

} // namespace vorl::os::resources
