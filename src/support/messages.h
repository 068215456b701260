// The system's message texts: every error a Bel program can catch, every
// failure of the host machine and every diagnostic of the reader, the
// documents, the REPL and the command line takes its text from this list.
//
// A fixed message is a constant (msg::expected_pair), a char array with no
// construction cost. A message with a part filled in (a name, a path, a
// cause) has its fixed parts here too (msg::part::unbound_symbol) and a
// function that builds the whole (msg::unbound_symbol(name)); those build a
// string, so they belong on failing paths only. tools/check_messages.sh fails
// the tests when a message text is written as a literal anywhere else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Every fixed message: X(IDENTIFIER, TEXT).
#define VORL_MESSAGES(X) \
    /* Bel data and the bootstrap primitives */ \
    X(expected_pair, "expected a pair") \
    X(expected_proper_list, "expected a proper list") \
    X(expected_callable, "expected a callable value") \
    X(expected_stream, "expected a stream") \
    X(expected_input_stream, "expected an input stream") \
    X(expected_output_stream, "expected an output stream") \
    X(expected_repl_text, "expected REPL text") \
    X(expected_bound_above_zero, "expected a bound above zero") \
    X(expected_radix_of_two_cells, "expected a radix of at least two cells") \
    X(bad_character, "bad character") \
    X(bad_primitive, "bad primitive") \
    X(unsupported_bel_primitive, "unsupported Bel primitive") \
    X(too_many_arguments, "too many arguments to bootstrap primitive") \
    X(not_enough_bootstrap_arguments, "not enough bootstrap arguments") \
    X(invalid_bootstrap_argument_list, "invalid bootstrap argument list") \
    X(bootstrap_parameter_must_be_symbol, "bootstrap parameter must be a symbol") \
    X(cls_expects_stream, "cls expects a stream") \
    X(stat_expects_stream, "stat expects a stream") \
    X(ops_expects_in_or_out, "ops expects in or out") \
    X(nom_expects_symbol, "nom expects a symbol") \
    X(wrb_expects_bit, "wrb expects a bit") \
    X(vorl_bind_expects_symbol_and_value, "vorl-bind expects a symbol and a value") \
    X(load_expects_path_string, "load expects a path string") \
    X(load_expects_one_path_string, "load expects one path string") \
    X(invalid_source_operation, "invalid source metadata operation") \
    X(repl_host_not_installed, "vorl/repl-host is not installed") \
    /* the host machine */ \
    X(depth_exceeded, "bootstrap evaluation depth exceeded") \
    X(invalid_control_form, "invalid control form") \
    X(invalid_machine_frame, "invalid machine frame") \
    X(invalid_vorl_closure_form, "invalid vorl-closure form") \
    /* the reader */ \
    X(expected_bel_expression, "expected a Bel expression") \
    X(expected_exactly_one_bel_expression, "expected exactly one Bel expression") \
    X(expected_character_after_backslash, "expected a character after backslash") \
    X(expected_element_before_dot, "expected an element before dot") \
    X(expected_close_after_dotted_tail, "expected closing parenthesis after dotted tail") \
    X(nesting_exceeds_reader_limit, "expression nesting exceeds the bootstrap reader limit") \
    X(syntax_outside_reader_subset, "syntax is outside the bootstrap reader subset") \
    X(unexpected_closing_parenthesis, "unexpected closing parenthesis") \
    X(unexpected_dot, "unexpected dot") \
    X(unknown_named_character, "unknown named character") \
    X(unterminated_list, "unterminated list") \
    X(unterminated_string, "unterminated string") \
    X(unterminated_string_escape, "unterminated string escape") \
    /* the evaluator and its startup images */ \
    X(bel_printer_already_running, "Bel printer is already running") \
    X(bel_printer_not_initialized, "Bel printer was not initialized") \
    X(printer_unavailable, "Bel raised an error before its printer was available") \
    X(bundled_evaluator_not_installed, "bundled Bel evaluator was not installed") \
    X(output_policy_not_installed, "bundled Bel output policy was not installed") \
    X(bad_binding, "bad binding") \
    X(bad_startup_attach_data, "bad startup attach data") \
    X(bad_startup_compiled_body, "bad startup compiled body") \
    X(bad_startup_image_magic, "bad startup image magic") \
    X(bad_startup_image_tag, "bad startup image tag") \
    X(bad_startup_immediate_call, "bad startup immediate call") \
    X(bad_startup_source_location, "bad startup source location") \
    X(bad_startup_stream, "bad startup stream") \
    X(cyclic_startup_closure, "cyclic startup closure") \
    X(duplicate_startup_compiled_body, "duplicate startup compiled body") \
    X(missing_startup_image_node, "missing startup image node") \
    X(missing_startup_scope, "missing startup scope") \
    X(truncated_startup_image, "truncated startup image") \
    X(truncated_startup_bindings, "truncated startup bindings") \
    X(truncated_startup_nodes, "truncated startup nodes") \
    X(unused_startup_image_data, "unused startup image data") \
    /* the compiled library and its row texts */ \
    X(character_not_writable, "character cannot be written for the bootstrap reader") \
    X(cyclic_not_writable, "cyclic structure cannot be written for the bootstrap reader") \
    X(value_not_writable, "value cannot be written for the bootstrap reader") \
    X(texts_missing, "its texts are missing") \
    X(not_bound_to_host_closure, "not bound to a host closure") \
    X(parameter_text_not_one_form, "the parameter text does not read as one form") \
    X(body_text_not_one_form, "the body text does not read as one form") \
    X(closure_captures_bindings, "the closure captures bindings") \
    X(parameters_differ, "the parameters differ from the live definition") \
    X(body_differs, "the body differs from the live definition") \
    X(no_library_for_expansion_names, "vorl/printer-globe holds no library to derive expansion names from") \
    /* documents */ \
    X(invalid_bel_reader_status, "invalid Bel reader status") \
    X(invalid_vorl_form_result, "invalid Vorl form result") \
    X(invalid_document_line_number, "invalid document line number") \
    X(invalid_document_scan_block, "invalid document scan block") \
    X(invalid_document_scan_event, "invalid document scan event") \
    X(invalid_document_scan_result, "invalid document scan result") \
    X(invalid_example_reader_result, "invalid example reader result") \
    X(invalid_fence_descriptor, "invalid fence descriptor") \
    X(invalid_fence_name, "invalid fence name") \
    X(invalid_interactive_reader_result, "invalid interactive reader result") \
    X(unclosed_vorl_block, "unclosed Vorl block") \
    X(no_document_to_load_from, "no document to load from") \
    X(no_document_runner, "no document runner is installed") \
    /* the REPL */ \
    X(could_not_configure_terminal_input, "could not configure terminal input") \
    X(could_not_read_terminal_settings, "could not read terminal settings") \
    X(invalid_repl_byte, "invalid REPL byte") \
    X(invalid_repl_event_result, "invalid REPL event result") \
    X(invalid_repl_terminal_action, "invalid REPL terminal action") \
    X(invalid_repl_view, "invalid REPL view") \
    X(invalid_repl_write_request, "invalid REPL write request") \
    X(invalid_repl_write_result, "invalid REPL write result") \
    X(invalid_vorl_block_kind, "invalid Vorl block kind") \
    X(missing_repl_host_operation, "missing REPL host operation") \
    X(standard_input_ended, "standard input ended") \
    /* the command line and its benchmarks */ \
    X(usage, "usage: vorl [<file>] | --read '<expression>' | --eval '<expression>' ... | --eval-with <file> '<expression>' ... | --benchmark <file>") \
    X(invalid_cli_action, "CLI router returned an invalid action") \
    X(invalid_cli_repl_action, "CLI router returned an invalid REPL action") \
    X(repl_benchmarks_need_lines, "REPL benchmarks need a positive lines count") \
    X(calls_must_be_positive, "calls must be a positive integer") \
    X(expected_result_arrow, "expected a => result") \
    X(expected_closure_call, "expected a closure call") \
    X(expected_one_expression_per_fence, "expected one expression per fence") \
    X(invalid_repl_submission, "invalid REPL submission") \
    X(repl_reader_expected_one_example, "repl-reader expected one example per line") \
    X(repl_submit_expected_passes, "repl-submit expected every example to pass") \
    X(stdin_benchmarks_need_input, "stdin benchmarks need an input token") \
    X(benchmark_needs_id, "benchmark needs an ID") \
    X(no_benchmark_examples, "no benchmark examples") \
    /* the operating system: files, streams, processes */ \
    X(stream_not_utf8, "stream did not contain valid UTF-8") \
    X(nul_in_path, "file name contained an unexpected NUL byte") \
    X(path_contains_nul, "path contains a NUL byte") \
    X(argument_contains_nul, "argument contains a NUL byte") \
    X(document_has_no_parent, "document has no parent") \
    X(failed_to_fill_buffer, "failed to fill whole buffer") \
    X(incomplete_output_byte, "incomplete byte on output stream") \
    X(input_in_bit_mode, "input stream is already in bit mode") \
    X(input_in_line_mode, "input stream is already in line mode") \
    X(invalid_utf8_input_line, "invalid UTF-8 input line") \
    X(truncated_input_line, "truncated input line at EOF") \
    X(stream_is_closed, "stream is closed") \
    X(too_many_streams, "too many streams") \
    X(adapter_frame_too_large, "adapter frame too large") \
    X(invalid_codex_response, "invalid Codex adapter response") \
    X(out_of_memory, "vorl: out of memory\n")

// The fixed parts of the messages built by the functions below:
// X(IDENTIFIER, TEXT).
#define VORL_MESSAGE_PARTS(X) \
    X(unbound_symbol, "unbound symbol: ") \
    X(bel_evaluator, "Bel evaluator: ") \
    X(could_not_print_error, "could not print Bel error: ") \
    X(stack_overflow, "stack overflow: the Bel stack holds more than ") \
    X(stack_overflow_end, " entries") \
    X(missing_runtime_function, "missing runtime function: ") \
    X(missing_startup_image, "missing startup image: ") \
    X(invalid_repl_host_call, "invalid REPL host call: ") \
    X(symbol_not_writable, "symbol cannot be written for the bootstrap reader: ") \
    X(definition_of, "definition of ") \
    X(does_not_read_back, " does not read back from its printed text") \
    X(captures_scope, " captures a scope") \
    X(literal_site, "literal site ") \
    X(of, " of ") \
    X(not_on_string, " does not land on a string") \
    X(literal_path, "literal path ") \
    X(leaves_body, " leaves the body") \
    X(row, "row ") \
    X(not_bound_to_primitive, " is not bound to its primitive") \
    X(not_resolving_to_primitive, " does not resolve to its primitive") \
    X(not_bound_to_itself, " is not bound to itself") \
    X(expansion_names_not_derived, "the expansion names cannot be derived for ") \
    X(load_source, "load source ") \
    X(load_read_denied, "load source read denied: ") \
    X(load_expects_relative_path, "load expects a relative document path: ") \
    X(no_bundled_source, "load: no bundled source ") \
    X(load_expected_regular_file, "load expected a regular source file: ") \
    X(cyclic_load, "cyclic load: ") \
    X(unknown_bundled_source, "unknown bundled source: ") \
    X(working_directory, "working directory: ") \
    X(wrote, "Wrote ") \
    X(invalid_action_for_arguments, "CLI router returned an invalid action for these arguments: ") \
    X(expected_formatted_text, "expected formatted text ") \
    X(got, ", got ") \
    X(expected_stdout, "expected stdout ") \
    X(followed_by_lf, " followed by LF, got ") \
    X(one_call_per_process, " requires one call per process") \
    X(unknown_timing_mode, "unknown timing mode ") \
    X(duplicate_benchmark_id, "duplicate benchmark ID ") \
    X(standard_input, "stdin: ") \
    X(argument, "vorl: argument ") \
    X(argument_not_utf8, " is not valid UTF-8\n") \
    X(sys, "sys: ") \
    X(codex_io_failed, "Codex adapter I/O failed: ") \
    X(could_not_start, "could not start ") \
    X(invalid_utf8_sequence, "invalid utf-8 sequence of ") \
    X(bytes_from_index, " bytes from index ") \
    X(incomplete_utf8_sequence, "incomplete utf-8 byte sequence from index ") \
    X(os_error, " (os error ") \
    X(exit_status, "exit status: ") \
    X(signal, "signal: ") \
    X(signal_name, " (SIG") \
    X(core_dumped, " (core dumped)") \
    X(unknown_wait_status, "unknown wait status: ")

namespace vorl::msg {

// Turns one list entry into one constant, and serves both lists: X(expected_pair, "expected a
// pair") becomes an inline constexpr char array named expected_pair. Being inline, it can be
// defined in every source file that includes this header and still be one array. The array's size
// includes the ending NUL, 16 for these 15 characters, so sizeof is one more than the text length,
// while a conversion to std::string_view counts up to the NUL.
#define VORL_MESSAGE_CONSTANT(IDENTIFIER, TEXT) inline constexpr char IDENTIFIER[] = TEXT;
// These constants share a namespace with the functions below, so a new identifier must differ from
// each function's name and occur once in the list; otherwise the header does not compile.
// out_of_memory is the only text here that carries its own line feed, so for the others ending the
// line is left to whoever prints them.
VORL_MESSAGES(VORL_MESSAGE_CONSTANT)

namespace part {
// A namespace of their own lets a part and its function share a name, as part::signal and signal()
// do; in one namespace the variable and the function would clash. The spaces at the edges of the
// texts matter, since the parts are joined without separators: " of " needs both of its own.
// os_error and signal_name open a bracket, which the code using them closes after the number or
// the name.
VORL_MESSAGE_PARTS(VORL_MESSAGE_CONSTANT)
} // namespace part
#undef VORL_MESSAGE_CONSTANT

// "unbound symbol: NAME"
std::string unbound_symbol(std::string_view name);
// "Bel evaluator: CAUSE", an error of the Bel evaluator passed to the host.
std::string bel_evaluator(std::string_view cause);
// "could not print Bel error: CAUSE". With an empty cause the colon and the space still stand at
// the end.
std::string could_not_print_error(std::string_view cause);
// The limit counts entries, not bytes: 1000 gives "stack overflow: the Bel stack holds more than
// 1000 entries".
std::string stack_overflow(std::size_t limit);
// "missing runtime function: NAME", with the name put in as it is, without quotes.
std::string missing_runtime_function(std::string_view name);
// "missing startup image: NAME"; for the name "repl" the message reads "missing startup image:
// repl".
std::string missing_startup_image(std::string_view name);
// "invalid REPL host call: NAME". It tells which call was refused, where the fixed
// missing_repl_host_operation has no name to give.
std::string invalid_repl_host_call(std::string_view name);

// Why a compiled row or its printed text does not match the library.
std::string symbol_not_writable(std::string_view quoted_name);
// "definition of NAME does not read back from its printed text". The opening part is shared with
// captures_scope, so rewording it changes both.
std::string does_not_read_back(std::string_view name);
// "definition of NAME captures a scope". The fixed closure_captures_bindings is a separate text
// that names no definition.
std::string captures_scope(std::string_view name);
// "literal site SLOT of NAME does not land on a string". The slot is printed as given, so a first
// slot numbered 0 shows as 0.
std::string literal_site_not_string(std::size_t slot, std::string_view name);
// "literal path PATH leaves the body". The path comes as finished text, so the caller writes out
// its steps beforehand.
std::string literal_path_leaves_body(std::string_view path);
// "row NAME: WHY"
std::string row_failure(std::string_view name, std::string_view why);
// "NAME is not bound to its primitive". The name comes first, so an empty name would leave a
// leading space.
std::string not_bound_to_primitive(std::string_view name);
// "NAME does not resolve to its primitive". Its wording is kept apart from not_bound_to_primitive,
// so the message shows which of the two conditions failed.
std::string not_resolving_to_primitive(std::string_view name);
// "NAME is not bound to itself". Like the two above, it puts nothing before the name.
std::string not_bound_to_itself(std::string_view name);
// "the expansion names cannot be derived for HEAD/COUNT"
std::string expansion_names_not_derived(std::string_view head, std::size_t count);

// Loading sources.
// "load source PATH: CAUSE"
std::string load_source(std::string_view path, std::string_view cause);
// "load source read denied: PATH". Unlike load_source it takes no cause, as the denial is the
// whole reason.
std::string load_read_denied(std::string_view path);
// "load expects a relative document path: PATH". The path shown is the argument itself, so pass
// the one the user wrote if that is what the message should show.
std::string load_expects_relative_path(std::string_view path);
// "load: no bundled source PATH". The colon stands after "load" here, and the path follows after a
// space alone.
std::string no_bundled_source(std::string_view path);
// "load expected a regular source file: PATH". It does not say what was found at the path instead.
std::string load_expected_regular_file(std::string_view path);
// "cyclic load: PATH". It has room for a single path, not for the chain of loads that led back to
// it.
std::string cyclic_load(std::string_view path);
// "unknown bundled source: NAME". This takes a name where no_bundled_source takes a path, and it
// lacks the "load: " opening.
std::string unknown_bundled_source(std::string_view name);
// "working directory: CAUSE". The directory itself is not part of the text, so any path worth
// showing must be in the cause.
std::string working_directory(std::string_view cause);
// "Wrote PATH", the one text in this group that reports a success. The function builds the text
// and writes nothing itself.
std::string wrote(std::string_view path);

// The command line and its benchmarks; the quoted texts come quoted.
std::string invalid_action_for_arguments(std::string_view action);
// "expected formatted text WANTED, got PRINTED". Both arguments have the same type, so swapping
// them compiles and turns the message round.
std::string formatted_text_mismatch(std::string_view quoted_wanted, std::string_view quoted_printed);
// The wanted text leaves out its final line feed, which the message states in words: "4" against
// an output of "4" without one gives: expected stdout "4" followed by LF, got "4".
std::string stdout_mismatch(std::string_view quoted_wanted, std::string_view quoted_output);
// "MODE requires one call per process". The mode opens the sentence, so it is given without a
// colon or space after it.
std::string one_call_per_process(std::string_view mode);
// "unknown timing mode MODE". No colon or quotes set the mode off from the words before it.
std::string unknown_timing_mode(std::string_view mode);
// "duplicate benchmark ID NAME". The argument is the repeated ID, which is shown once and without
// its places.
std::string duplicate_benchmark_id(std::string_view name);
// "stdin: CAUSE". The cause carries all the detail, where the fixed standard_input_ended stands on
// its own.
std::string stdin_failure(std::string_view cause);
// The whole line for the argument at [index] that is not UTF-8.
std::string argument_not_utf8(int index);

// Processes and text.
std::string sys_failure(std::string_view cause);
// The fixed opening already says that I/O failed and ends in a colon and a space, so the cause
// should begin with the reason.
std::string codex_io_failed(std::string_view cause);
// "could not start PROGRAM: CAUSE". Only the program comes quoted; the cause is plain text, such
// as the result of format::os_error.
std::string could_not_start(std::string_view quoted_program, std::string_view cause);
// The length comes before the index, and both are std::size_t, so swapped arguments compile. The
// word "bytes" is fixed, also for a length of 1.
std::string invalid_utf8_sequence(std::size_t length, std::size_t index);
// "incomplete utf-8 byte sequence from index INDEX". No length is given, unlike for an invalid
// sequence.
std::string incomplete_utf8_sequence(std::size_t index);
// Takes the decoded exit code, not the raw wait() status. format::wait_status extracts it first,
// since on Linux an exit code of 1 arrives as 256 and would be printed as that.
std::string exit_status(int status);
// The number alone: 15 gives "signal: 15". format::wait_status appends the name, as in "
// (SIGTERM)", and the note about a core dump.
std::string signal(int number);
// Prints the raw status in decimal. format::wait_status falls back on it when the status shows
// neither an exit nor an ending by a signal.
std::string unknown_wait_status(int status);

} // namespace vorl::msg
