// Heap set-up for short runs. Most runs of the program last milliseconds and
// spend them decoding startup images into a few megabytes of fresh heap, on
// machines where each page fault costs more than decoding the page's worth of
// data. So the allocator keeps what is freed (the router image's heap is
// reused by the next image), never gives a block its own mapping, grows the
// heap in large steps, and the heap it grows into is asked to be backed by
// transparent huge pages: one fault per 2 MiB instead of one per page. The
// ranges are advised before anything is written in them, as a range with a
// small page in it gets no huge page.
#pragma once

namespace vorl::os::heap {

// Sets up the allocator as above; called first thing by main. Every step is a
// request the system may decline, leaving the ordinary heap.
void prepare_for_short_runs();

} // namespace vorl::os::heap
