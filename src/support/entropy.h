#pragma once

#include <cstdint>

namespace vorl::support {

// A word from the system's random source, for hash seeds and random keys.
// One system call, without the C++ runtime's random_device set-up, which
// would cost every short run its code pages.
uint64_t random_word();

} // namespace vorl::support
