// The compiled body of a host closure: a control form compiled for the host
// machine, stamped with the library-mutation count at which it was compiled.
#pragma once

#include "common/ref_counted.h"

#include <cstdint>

namespace vorl::eval::base {

class Program : public RefCounted<Program> {
public:
    uint64_t stamp() const { return m_stamp; }

private:
    uint64_t m_stamp { 0 };
};

} // namespace vorl::eval::base
