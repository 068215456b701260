// The compiled reader: translations of the state machine of repl-reader.vorl.md
// (results and states, driver, dispatch, in-list, accept and the plain-word
// fast path). Each function answers what the Bel definition of its name
// answers for the same arguments. Calls among them are direct; the atoms that
// have no translation (characters, strings, bar symbols, labels, word values,
// closing a list) are called by name, and the diagnostics are the very strings
// of the live definitions, taken from the evaluator's literal vector.
#pragma once

#include "compiled/forward.h"
#include "value/value.h"
#include "support/result.h"
#include "evaluator/native_entry.h"

#include <span>

namespace vorl::evaluator {
class Evaluator;
}

namespace vorl::compiled::reader {

// (value rest), (status detail), (status detail), (source frames budget value)
// and (source frames budget frame): the result and step constructors.
Result<Value> vorl_reader_ok(std::span<Value const> arguments);
Result<Value> vorl_reader_error(std::span<Value const> arguments);
Result<Value> vorl_reader_done(std::span<Value const> arguments);
Result<Value> vorl_reader_more(std::span<Value const> arguments);
Result<Value> vorl_reader_open(std::span<Value const> arguments);

// (source frames budget): starts a form at a cursor past the trivia.
Result<Value> vorl_reader_dispatch(Evaluator& evaluator, std::span<Value const> arguments);
// (source frames budget frame): one step inside an open list.
Result<Value> vorl_reader_in_list(Evaluator& evaluator, std::span<Value const> arguments);
// (source frames budget value): hands a finished value to the top frame.
Result<Value> vorl_reader_accept(Evaluator& evaluator, std::span<Value const> arguments);
// (state): one step of the machine.
Result<Value> vorl_reader_step(Evaluator& evaluator, std::span<Value const> arguments);
// (state): steps until one is done; the reader result.
Result<Value> vorl_reader_iterate(Evaluator& evaluator, std::span<Value const> arguments);

// (source budget): a plain word, a quoted plain word or the end of the input,
// else nil.
Result<Value> vorl_read_ordinary_atom(Evaluator& evaluator, std::span<Value const> arguments);
// (cursor fuel reversed): (SYMBOL CURSOR) for a word of ASCII letters and
// underscores that ends at a break, else nil.
Result<Value> vorl_read_alphabetic_word(Evaluator& evaluator, std::span<Value const> arguments);

// The entries of vorl/reader-form and vorl/read-alphabetic-word: the fast path
// first, then the state machine; they never decline.
NativeOutcome try_vorl_reader_form(Evaluator& evaluator, std::span<Value const> arguments);
NativeOutcome try_vorl_read_alphabetic_word(Evaluator& evaluator, std::span<Value const> arguments);

// The three parts of a reader result, for callers that take it apart at once.
struct ReaderParts {
    Value status;
    Value value;
    Value rest;
};
Result<ReaderParts> vorl_reader_form_result(Evaluator& evaluator, Value source, Value budget);

} // namespace vorl::compiled::reader
