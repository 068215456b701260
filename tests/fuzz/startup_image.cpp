// libFuzzer target: any bytes given to the startup-image decoder must give an
// error text or an evaluator, never a crash, a hang or undefined behaviour.
// Decoded heaps may hold cycles, which leak by design: run with
// ASAN_OPTIONS=detect_leaks=0.
#include "evaluator/startup_image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static auto document = vorl::os::source::Document::stdin_document();
    if (document.is_error())
        return 0;
    auto startup = vorl::evaluator::Evaluator::decode_startup(document.value(), std::span(data, size));
    (void)startup;
    return 0;
}
