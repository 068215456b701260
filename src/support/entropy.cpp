#include "support/entropy.h"

#include <random>
#include <unistd.h>

namespace vorl::support {

uint64_t random_word()
{
    uint64_t word;
    if (::getentropy(&word, sizeof word) == 0)
        return word;
    // Where the call is refused (an old kernel or a filter), the runtime's
    // device tries its other sources.
    std::random_device device;
    return (uint64_t(device()) << 32) | device();
}

} // namespace vorl::support
