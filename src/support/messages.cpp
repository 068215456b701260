/*
 * Builds the messages that have a part filled in. Each function lists fixed parts and arguments in
 * reading order, with numbers turned into decimal text, and has join copy them into a new string.
 * Nothing is escaped, checked or shortened on the way, so quoting is the caller's work. The
 * functions keep no state, and a result no longer depends on the views passed in.
 */
#include "support/messages.h"

#include <initializer_list>

namespace vorl::msg {

namespace {

// Adds no separators, so spaces and colons must be among the parts; an empty part simply vanishes.
// The views must stay valid until the return: the constants do, and a std::to_string result
// written inside the braces lives until the end of the full expression around the call.
std::string join(std::initializer_list<std::string_view> parts)
{
    std::string whole;
    for (auto part : parts)
        whole += part;
    return whole;
}

} // namespace

// The part:: is needed, since a bare unbound_symbol here would name this function and not the
// text.
std::string unbound_symbol(std::string_view name) { return join({ part::unbound_symbol, name }); }
std::string bel_evaluator(std::string_view cause) { return join({ part::bel_evaluator, cause }); }
std::string could_not_print_error(std::string_view cause) { return join({ part::could_not_print_error, cause }); }
std::string stack_overflow(std::size_t limit)
{
    // The number stands between two fixed parts, which bring the spaces on both sides of it.
    return join({ part::stack_overflow, std::to_string(limit), part::stack_overflow_end });
}
std::string missing_runtime_function(std::string_view name) { return join({ part::missing_runtime_function, name }); }
std::string missing_startup_image(std::string_view name) { return join({ part::missing_startup_image, name }); }
std::string invalid_repl_host_call(std::string_view name) { return join({ part::invalid_repl_host_call, name }); }

// The name arrives with its quotes; nothing here adds them.
std::string symbol_not_writable(std::string_view quoted_name) { return join({ part::symbol_not_writable, quoted_name }); }
std::string does_not_read_back(std::string_view name) { return join({ part::definition_of, name, part::does_not_read_back }); }
std::string captures_scope(std::string_view name) { return join({ part::definition_of, name, part::captures_scope }); }
std::string literal_site_not_string(std::size_t slot, std::string_view name)
{
    // Three fixed parts frame the two values: slot 2 of map gives "literal site 2 of map does not
    // land on a string".
    return join({ part::literal_site, std::to_string(slot), part::of, name, part::not_on_string });
}
std::string literal_path_leaves_body(std::string_view path) { return join({ part::literal_path, path, part::leaves_body }); }
// WHY can be another message, such as parameters_differ: "row map: the parameters differ from the
// live definition".
std::string row_failure(std::string_view name, std::string_view why) { return join({ part::row, name, ": ", why }); }
// The name opens the message, so the fixed part starts with a space.
std::string not_bound_to_primitive(std::string_view name) { return join({ name, part::not_bound_to_primitive }); }
std::string not_resolving_to_primitive(std::string_view name) { return join({ name, part::not_resolving_to_primitive }); }
std::string not_bound_to_itself(std::string_view name) { return join({ name, part::not_bound_to_itself }); }
std::string expansion_names_not_derived(std::string_view head, std::size_t count)
{
    // Head "if" with count 3 ends the message in "if/3".
    return join({ part::expansion_names_not_derived, head, "/", std::to_string(count) });
}

std::string load_source(std::string_view path, std::string_view cause) { return join({ part::load_source, path, ": ", cause }); }
std::string load_read_denied(std::string_view path) { return join({ part::load_read_denied, path }); }
std::string load_expects_relative_path(std::string_view path) { return join({ part::load_expects_relative_path, path }); }
std::string no_bundled_source(std::string_view path) { return join({ part::no_bundled_source, path }); }
std::string load_expected_regular_file(std::string_view path) { return join({ part::load_expected_regular_file, path }); }
std::string cyclic_load(std::string_view path) { return join({ part::cyclic_load, path }); }
std::string unknown_bundled_source(std::string_view name) { return join({ part::unknown_bundled_source, name }); }
std::string working_directory(std::string_view cause) { return join({ part::working_directory, cause }); }
std::string wrote(std::string_view path) { return join({ part::wrote, path }); }

std::string invalid_action_for_arguments(std::string_view action) { return join({ part::invalid_action_for_arguments, action }); }
std::string formatted_text_mismatch(std::string_view quoted_wanted, std::string_view quoted_printed)
{
    return join({ part::expected_formatted_text, quoted_wanted, part::got, quoted_printed });
}
std::string stdout_mismatch(std::string_view quoted_wanted, std::string_view quoted_output)
{
    return join({ part::expected_stdout, quoted_wanted, part::followed_by_lf, quoted_output });
}
std::string one_call_per_process(std::string_view mode) { return join({ mode, part::one_call_per_process }); }
std::string unknown_timing_mode(std::string_view mode) { return join({ part::unknown_timing_mode, mode }); }
std::string duplicate_benchmark_id(std::string_view name) { return join({ part::duplicate_benchmark_id, name }); }
std::string stdin_failure(std::string_view cause) { return join({ part::standard_input, cause }); }
// The fixed part ends the line itself, so a caller adding a line feed would print an empty line
// after it.
std::string argument_not_utf8(int index) { return join({ part::argument, std::to_string(index), part::argument_not_utf8 }); }

std::string sys_failure(std::string_view cause) { return join({ part::sys, cause }); }
std::string codex_io_failed(std::string_view cause) { return join({ part::codex_io_failed, cause }); }
std::string could_not_start(std::string_view quoted_program, std::string_view cause)
{
    return join({ part::could_not_start, quoted_program, ": ", cause });
}
std::string invalid_utf8_sequence(std::size_t length, std::size_t index)
{
    // Length 2 and index 5 give "invalid utf-8 sequence of 2 bytes from index 5".
    return join({ part::invalid_utf8_sequence, std::to_string(length), part::bytes_from_index, std::to_string(index) });
}
std::string incomplete_utf8_sequence(std::size_t index) { return join({ part::incomplete_utf8_sequence, std::to_string(index) }); }
std::string exit_status(int status) { return join({ part::exit_status, std::to_string(status) }); }
std::string signal(int number) { return join({ part::signal, std::to_string(number) }); }
std::string unknown_wait_status(int status) { return join({ part::unknown_wait_status, std::to_string(status) }); }

} // namespace vorl::msg
