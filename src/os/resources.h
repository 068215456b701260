// Process-wide guards set up before anything else runs: the standard
// descriptors stay occupied, and running out of memory ends the run cleanly.
#pragma once

namespace vorl::os::resources {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no
// file the program opens can receive a standard descriptor. Standard input is
// opened for writing only and the two outputs for reading only: reading and
// writing them fail with EBADF, as they did while they were closed.
void occupy_standard_descriptors();

// From now on an allocation that fails ends the run: the hooks run, pending
// output is written, "vorl: out of memory" goes to standard error and the
// process exits with status 1. A memory reserve set aside here is released
// first, so the hooks can still allocate a little. Files written by Bel
// streams need nothing: their writes reach the descriptor at once.
void install_out_of_memory_handler();

// Sets the reserve aside now, if there is memory for it; for a program that
// wants it apart from the heap it sets up next (os/heap.h).
void set_reserve_aside();

// Registers [hook] to run when memory runs out, before the message; for
// state that must not outlive the process as it stands (the REPL puts the
// terminal back here). Hooks run once, most recent first, with no more memory
// than the released reserve leaves: a hook that runs out again ends the run
// there, with the message but without the hooks after it or the pending
// output. At most eight hooks; more are ignored.
using Hook = void (*)();
void on_out_of_memory(Hook hook);

// Ends the run as install_out_of_memory_handler describes; for allocation
// failures that surface as an exception instead of through the handler.
[[noreturn]] void out_of_memory();

} // namespace vorl::os::resources
