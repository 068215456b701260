// The command-line actions: what `vorl` does once the router has said which
// action the arguments mean. Every action builds its own evaluator from a
// fresh document; every failure comes back as a message text, which only
// main prints.
#pragma once

#include "value/value.h"
#include "support/result.h"
#include "document/document.h"
#include "evaluator/forward.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vorl::cli {

// Decodes the router image, asks vorl/cli-action about [arguments] and
// [terminal] (whether standard input is a terminal), and drops the router
// evaluator before answering.
Result<Value> cli_action(std::span<std::string const> arguments, bool terminal);

// Prints [value] with the Bel printer and a newline on standard output.
Result<void> print_result(evaluator::Evaluator& evaluator, Value value);

// The evaluator of --read and --eval: the command-line evaluator image
// restored on the working-directory document.
Result<std::unique_ptr<evaluator::Evaluator>> cli_evaluator();

// Reads, evaluates and prints each of [texts] in order; stops at the first
// failure. The evaluator is dropped either way.
Result<void> print_evaluations(std::unique_ptr<evaluator::Evaluator> evaluator, std::span<std::string const> texts);

// Runs all of standard input as a document named stdin.
Result<void> run_stdin();

// Reads the document at [path], restores the library image on it and runs
// it, handing visible values to [callback]; answers the evaluator.
Result<std::unique_ptr<evaluator::Evaluator>> load_document(std::string const& path, document::ResultCallback const& callback);

// Runs [text] as the document [name] in [evaluator]; answers the evaluator.
Result<std::unique_ptr<evaluator::Evaluator>> evaluate_document(std::string_view name, std::string_view text, std::unique_ptr<evaluator::Evaluator> evaluator, document::ResultCallback const& callback);

// The whole run for the arguments after the program name: the exit status,
// with every message already written.
int run_command_line(std::span<std::string const> arguments, bool terminal);

} // namespace vorl::cli
