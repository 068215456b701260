// The REPL's event loop: each key event goes with the REPL state to the Bel
// function vorl/repl-event, and the terminal action it answers is carried
// out here: redraw, print output lines, clear the screen, write the
// transcript, or stop.
#pragma once

#include "repl/keys.h"
#include "repl/screen.h"
#include "support/result.h"
#include "value/value.h"

#include <string>

namespace vorl::evaluator {
class Evaluator;
}

namespace vorl::repl {

struct View {
    std::string prompt;
    // The editing text in typing order.
    std::string bytes;
};

// The answer of vorl/repl-view for [state].
Result<View> view(evaluator::Evaluator& evaluator, Value const& state);

// Draws the first view of [state], then handles keys until an exit or quit
// action (success) or the first failure.
Result<void> interact(evaluator::Evaluator& evaluator, Value state, ByteSource& source, TextSink& sink);

} // namespace vorl::repl
