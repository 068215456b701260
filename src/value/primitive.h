// The host primitives by id. Startup images store these ids, so the numbers in
// VORL_ENUMERATE_PRIMITIVES are fixed forever: never renumber or reuse one.
// The enum, the name table and any dispatch switch are all built from the one
// list, so they cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// X(id, enumerator, Bel name)
#define VORL_ENUMERATE_PRIMITIVES(X)                         \
    X(0, id, "id")                                          \
    X(1, type, "type")                                      \
    X(2, join, "join")                                      \
    X(3, car, "car")                                        \
    X(4, cdr, "cdr")                                        \
    X(5, err, "err")                                        \
    X(6, load, "load")                                      \
    X(7, xdr, "xdr")                                        \
    X(8, vorl_bind, "vorl-bind")                            \
    X(9, vorl_repl_host, "vorl/repl-host")                  \
    X(10, xar, "xar")                                       \
    X(11, sym, "sym")                                       \
    X(12, nom, "nom")                                       \
    X(13, wrb, "wrb")                                       \
    X(14, rdb, "rdb")                                       \
    X(15, ops, "ops")                                       \
    X(16, cls, "cls")                                       \
    X(17, stat, "stat")                                     \
    X(18, coin, "coin")                                     \
    X(19, vorl_source, "vorl/source")                       \
    X(20, vorl_primitive_result, "vorl/primitive-result")   \
    X(21, vorl_write_text, "vorl/write-text")               \
    X(22, vorl_fast_library, "vorl/fast-library")           \
    X(23, sys, "sys")                                       \
    X(24, vorl_read_line, "vorl/read-line")                 \
    X(25, vorl_codex_turn, "vorl/codex-turn")

namespace vorl::value {

enum class Primitive : uint8_t {
#define VORL_PRIMITIVE_ENUMERATOR(number, enumerator, name) enumerator = number,
    VORL_ENUMERATE_PRIMITIVES(VORL_PRIMITIVE_ENUMERATOR)
#undef VORL_PRIMITIVE_ENUMERATOR
};

inline constexpr size_t PRIMITIVE_COUNT = 26;

// The Bel name of [primitive], e.g. "vorl-bind".
std::string_view primitive_name(Primitive primitive);

// The primitive whose Bel name is [name], if any.
std::optional<Primitive> primitive_named(std::string_view name);

// The primitive with the stored id [id]; none for ids past the table.
std::optional<Primitive> primitive_from_id(uint8_t id);

} // namespace vorl::value
