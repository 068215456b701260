// The library names the host accelerates or relies on, one row each: the one
// list from which the library snapshot (library.cpp), the guarded library
// call (vorl/fast-library) and the plan compiler take their names.
//
// A row says how the host serves the name; it never says what the name
// depends on. That is derived from the library's own definitions when a
// snapshot is taken or a guard is first asked for (Library::function_guard):
// every global the definition reaches, through the functions and macros it
// calls, as the library bound them. A plan or a guarded call that relies on a
// row declines as soon as one of those globals no longer has its library
// binding.
//
// Adding a translation the guarded call or a plan may use is one row here
// (and, for a native entry, its row in the compiled-function table under the
// host name).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vorl::evaluator::accelerated {

// How the host uses a row; a row may have several.
enum Use : uint16_t {
    // The guarded call may run the host closure named [host] in place of the
    // library's Bel closure, recorded only while the two definitions read
    // the same.
    compared = 1 << 0,
    // The same without comparing: the host replacement is written otherwise.
    replaced = 1 << 1,
    // A recorded closure that may stand in for the function argument of a
    // library call.
    predicate = 1 << 2,
    // The replacement takes (NAME ARGS STACK ENV) and answers in the guarded
    // call's own convention, failures included.
    reader = 1 << 3,
    // A plan may call the host closure directly in place of the definition.
    direct = 1 << 4,
};

// The seed groups of the library guard, in the order the snapshot walks them
// (a recorded closure is stored in images by its place in that order).
enum Seed : uint8_t {
    seed_compared = 1 << 0,
    seed_core = 1 << 1,
    seed_number = 1 << 2,
    seed_combinator = 1 << 3,
    seed_constant = 1 << 4,
    seed_override = 1 << 5,
    // Not a library-guard seed; the stream guard's seeds are flagged apart.
    seed_none = 0,
};

// The heads the plan compiler gives a library meaning.
enum class Head : uint8_t {
    none,
    quote,
    if_,
    pcase,
    equal,
    find,
    map,
    let,
    list,
    nof,
    do_,
    sort,
    read,
    arithmetic,
};

struct Row {
    // The library's Bel name.
    std::string_view name;
    // The host global that serves it; the name itself unless it differs.
    std::string_view host;
    uint16_t uses;
    uint8_t seeds;
    // A seed of the stream guard (the definitions behind rdc, peek, bitc).
    bool stream;
    // The position of the argument a host predicate may replace, or -1.
    int8_t function_argument;
    Head head;

    std::string_view host_name() const { return host.empty() ? name : host; }
    bool uses_as(Use use) const { return (uses & use) != 0; }
};

std::span<Row const> rows();

// The library guard's seeds: the rows of each seed group in list order, the
// groups in the order of Seed.
std::span<std::string_view const> library_seeds();

// The stream guard's seeds, in list order.
std::span<std::string_view const> stream_seeds();

// The row of [name], if there is one.
Row const* find(std::string_view name);

} // namespace vorl::evaluator::accelerated
