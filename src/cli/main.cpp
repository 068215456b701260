// Program entry: collects the arguments, asks whether standard input is a
// terminal, and hands both to the command-line actions, which print every
// message themselves; the exit status is 0, 1 on failure, 2 on usage.
//
// A closed output pipe must end the run with a message, not a signal, so
// SIGPIPE is ignored before anything is written. Before anything is opened,
// closed standard descriptors are occupied, so no file can take their place;
// from then on running out of memory ends the run with a message too.
//
// Most runs last milliseconds, spent mostly decoding startup images: the heap
// is set up for that (os/heap.h) and the evaluators are not torn down at exit,
// except in sanitizer builds.
#include "cli/actions.h"
#include "cli/hooks.h"
#include "support/messages.h"
#include "support/utf8.h"
#include "os/heap.h"
#include "os/output.h"
#include "os/resources.h"

#include <new>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#    define VORL_SANITIZED 1
#elif defined(__has_feature)
#    if __has_feature(address_sanitizer)
#        define VORL_SANITIZED 1
#    endif
#endif

namespace {

#ifndef VORL_SANITIZED
// Before any initialiser of the program or of the C++ runtime allocates, so
// that no allocation lands in small pages of the allocator's first heap. The
// out-of-memory reserve, which is never written, is set aside first, outside
// the huge pages, where it would take half of one.
void prepare_heap(int, char**, char**)
{
    vorl::os::resources::set_reserve_aside();
    vorl::os::heap::prepare_for_short_runs();
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const early_heap)(int, char**, char**) = prepare_heap;
#endif

int run(int argc, char** argv)
{
#ifndef VORL_SANITIZED
    vorl::cli::skip_teardown();
#endif
    vorl::cli::install_hooks();
    vorl::os::output::ignore_broken_pipes();
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.emplace_back(argv[index]);
        if (vorl::support::utf8::validate(arguments.back())) {
            (void)vorl::os::output::print(vorl::os::output::Target::StandardError,
                vorl::msg::argument_not_utf8(index));
            return 1;
        }
    }
    bool terminal = ::isatty(STDIN_FILENO) == 1;
    return vorl::cli::run_command_line(arguments, terminal);
}

} // namespace

int main(int argc, char** argv)
{
    vorl::os::resources::occupy_standard_descriptors();
    vorl::os::resources::install_out_of_memory_handler();
    try {
        return run(argc, argv);
    } catch (std::bad_alloc const&) {
        vorl::os::resources::out_of_memory();
    } catch (std::length_error const&) {
        // A size beyond what any allocation can hold.
        vorl::os::resources::out_of_memory();
    }
}
