// The bound on the Bel-level evaluator's own stack. The Bel-level evaluator
// keeps its expression stack as Bel data, so a runaway recursion would grow
// it until memory ran out. Every step of that evaluator passes through its
// function mev with the stack as first argument; the guard counts the stack
// now and then on the way in and fails the step once it holds more than
// LIMIT entries.
//
// Counting walks the stack, so the guard counts again only after as many mev
// steps as the stack had entries (at least 1024), and at shorter intervals as
// the count nears the limit: the walks cost a few pair visits per step, and a
// stack passes the limit by a small fraction at most before it is stopped.
#pragma once

#include "evaluator/forward.h"
#include "evaluator/global_bindings.h"
#include "value/value.h"

#include <cstdint>
#include <span>
#include <string>

namespace vorl::evaluator {

class BelStackGuard {
public:
    // Entries a Bel stack may hold: a recursion a million calls deep needs
    // one to four per call.
    static constexpr uint64_t LIMIT = 4'000'000;

    explicit BelStackGuard(uint64_t limit = LIMIT)
        : m_limit(limit)
    {
    }

    // Whether applying [closure] to [arguments] may go ahead: false when the
    // closure is the global mev and its stack argument has passed the limit.
    bool allows(GlobalBindings const& globals, Closure const& closure, std::span<Value const> arguments)
    {
        // Any closure but mev, while the bindings stand, at once.
        if (m_bindings == globals.generation() && &closure != m_mev)
            return true;
        return check(globals, closure, arguments);
    }

    // "stack overflow: the Bel stack holds more than LIMIT entries"
    std::string overflow_message() const;

private:
    bool check(GlobalBindings const& globals, Closure const& closure, std::span<Value const> arguments);

    uint64_t m_limit;
    uint64_t m_bindings { UINT64_MAX }; // the bindings generation m_mev was read at
    Closure const* m_mev { nullptr };
    uint64_t m_countdown { 0 };         // mev steps until the next count
};

} // namespace vorl::evaluator
