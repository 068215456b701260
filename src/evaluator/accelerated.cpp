// The rows of the accelerated library names. Order matters only within a
// seed group: the library guard's seeds are the rows of each group in list
// order, the groups in the order of Seed.
#include "evaluator/accelerated.h"

#include <array>
#include <unordered_map>

namespace vorl::evaluator::accelerated {

namespace {

// Short aliases that keep the table's columns narrow. The groups are tested with a bitwise and, so
// each has to be a bit of its own, and one row can join several: of is CORE | COMBINATOR and
// belongs to both. A combined value still has to fit the uint8_t of the column.
constexpr uint8_t COMPARED = seed_compared, CORE = seed_core, NUMBER = seed_number, COMBINATOR = seed_combinator,
                  CONSTANT = seed_constant, OVERRIDE = seed_override;
// Stands for a row with no replaceable function argument. It is negative because 0 is a real
// position: map takes its function at argument 0, mem its optional comparison at argument 2.
constexpr int8_t NONE = -1;

// Columns: Bel name, host global (empty: the name), uses, seed groups, stream
// guard seed, replaceable function argument, plan head. A row without uses
// is a seed only: the host relies on its definition but does not replace it
// (the library has no host closure for it, or the planners read it).
constexpr Row ROWS[] = {
    { "no",        "", compared | predicate,  COMPARED, false, NONE, Head::none },
    { "atom",      "", compared | predicate,  COMPARED, false, NONE, Head::none },
    { "pair",      "", compared | predicate,  COMPARED, false, NONE, Head::none },
    { "char",      "", compared | predicate,  COMPARED, false, NONE, Head::none },
    { "proper",    "", compared | predicate,  COMPARED, false, NONE, Head::none },
    { "string",    "", compared | predicate,  COMPARED, false, NONE, Head::none },
    { "mem",       "", compared,              COMPARED, false, 2,    Head::none },
    { "in",        "", compared,              COMPARED, false, NONE, Head::none },
    { "find",      "", compared,              COMPARED, false, 0,    Head::find },
    { "get",       "", compared | direct,     COMPARED, false, 2,    Head::none },
    { "begins",    "", compared,              COMPARED, false, 2,    Head::none },
    { "caris",     "", compared,              COMPARED, false, 2,    Head::none },
    { "rev",       "", compared | predicate,  COMPARED, false, NONE, Head::none },
    { "snap",      "", 0,                     COMPARED, false, NONE, Head::none },
    { "cadr",      "", compared | predicate,  COMPARED, false, NONE, Head::none },
    { "cddr",      "", compared | predicate,  COMPARED, false, NONE, Head::none },
    { "caddr",     "", compared | predicate,  COMPARED, false, NONE, Head::none },
    { "append",    "", compared | direct,     COMPARED, false, NONE, Head::none },
    { "cons",      "", compared | direct,     COMPARED, false, NONE, Head::none },
    { "snoc",      "", compared,              COMPARED, false, NONE, Head::none },
    { "all",       "", compared,              COMPARED, false, 0,    Head::none },
    { "some",      "", compared,              COMPARED, false, 0,    Head::none },
    { "reduce",    "", compared,              COMPARED, false, 0,    Head::none },
    { "map",       "", compared,              COMPARED, false, 0,    Head::map },
    { "keep",      "", compared,              COMPARED, false, 0,    Head::none },

    { "id",        "", 0,                     CORE, false, NONE, Head::none },
    { "type",      "", 0,                     CORE, false, NONE, Head::none },
    { "car",       "", 0,                     CORE, false, NONE, Head::none },
    { "cdr",       "", 0,                     CORE, false, NONE, Head::none },
    { "join",      "", 0,                     CORE, false, NONE, Head::none },
    { "=",         "", 0,                     CORE, false, NONE, Head::equal },
    { "list",      "", direct,                CORE, false, NONE, Head::list },
    { "let",       "", 0,                     CORE, false, NONE, Head::let },
    { "fn",        "", 0,                     CORE, false, NONE, Head::none },
    { "and",       "", 0,                     CORE, false, NONE, Head::none },
    { "or",        "", 0,                     CORE, false, NONE, Head::none },
    { "apply",     "", 0,                     CORE, false, NONE, Head::none },
    { "case",      "", 0,                     CORE, false, NONE, Head::none },
    { "pcase",     "", 0,                     CORE, false, NONE, Head::pcase },
    { "symbol",    "", 0,                     CORE, false, NONE, Head::none },
    { "stream",    "", 0,                     CORE, false, NONE, Head::none },
    { "t",         "", 0,                     CORE, false, NONE, Head::none },
    { "o",         "", 0,                     CORE, false, NONE, Head::none },
    { "forms",     "", 0,                     CORE, true,  NONE, Head::none },
    { "locfns",    "", 0,                     CORE, true,  NONE, Head::none },
    { "virfns",    "", 0,                     CORE, true,  NONE, Head::none },
    { "nof",       "", 0,                     CORE, false, NONE, Head::nof },
    { "do",        "", 0,                     CORE, false, NONE, Head::do_ },
    { "sort",      "", 0,                     CORE, false, NONE, Head::sort },
    { "len",       "", 0,                     CORE, false, NONE, Head::none },
    { "of",        "", 0,                     CORE | COMBINATOR, false, NONE, Head::none },
    { "catch",     "", 0,                     CORE, false, NONE, Head::none },

    { "udrop",     "", 0,                     NUMBER, false, NONE, Head::none },
    { "i<",        "", 0,                     NUMBER, false, NONE, Head::none },
    { "i+",        "", 0,                     NUMBER, false, NONE, Head::none },
    { "i-",        "", 0,                     NUMBER, false, NONE, Head::none },
    { "i*",        "", 0,                     NUMBER, false, NONE, Head::none },
    { "i/",        "", replaced,              NUMBER, false, NONE, Head::none },
    { "i^",        "", 0,                     NUMBER, false, NONE, Head::none },
    { "r+",        "", 0,                     NUMBER, false, NONE, Head::none },
    { "r-",        "", 0,                     NUMBER, false, NONE, Head::none },
    { "r*",        "", 0,                     NUMBER, false, NONE, Head::none },
    { "r/",        "", 0,                     NUMBER, false, NONE, Head::none },
    { "sr+",       "", 0,                     NUMBER, false, NONE, Head::none },
    { "sr-",       "", 0,                     NUMBER, false, NONE, Head::none },
    { "srinv",     "", 0,                     NUMBER, false, NONE, Head::none },
    { "sr*",       "", 0,                     NUMBER, false, NONE, Head::none },
    { "sr/",       "", 0,                     NUMBER, false, NONE, Head::none },
    { "srrecip",   "", 0,                     NUMBER, false, NONE, Head::none },
    { "sr<",       "", 0,                     NUMBER, false, NONE, Head::none },
    { "c+",        "", 0,                     NUMBER, false, NONE, Head::none },
    { "c*",        "", 0,                     NUMBER, false, NONE, Head::none },
    { "litnum",    "", 0,                     NUMBER, false, NONE, Head::none },
    { "inv",       "", 0,                     NUMBER, false, NONE, Head::none },
    { "abs",       "", 0,                     NUMBER, false, NONE, Head::none },
    { "simplify",  "", 0,                     NUMBER, false, NONE, Head::none },
    { "factor",    "", 0,                     NUMBER, false, NONE, Head::none },
    { "common",    "", 0,                     NUMBER, false, NONE, Head::none },
    { "recip",     "", 0,                     NUMBER, false, NONE, Head::none },
    { "+",         "", replaced,              NUMBER, false, NONE, Head::arithmetic },
    { "-",         "", replaced,              NUMBER, false, NONE, Head::none },
    { "*",         "", replaced,              NUMBER, false, NONE, Head::none },
    { "/",         "", replaced,              NUMBER, false, NONE, Head::arithmetic },
    { "inc",       "", replaced,              NUMBER, false, NONE, Head::none },
    { "dec",       "", replaced,              NUMBER, false, NONE, Head::none },
    { "drop",      "vorl/whole-drop",          replaced, NUMBER, false, NONE, Head::none },
    { "nth",       "vorl/whole-index",         replaced, NUMBER, false, NONE, Head::none },
    { "<",         "vorl/whole-lt",            replaced, NUMBER, false, NONE, Head::arithmetic },
    { ">",         "vorl/whole-gt",            replaced, NUMBER, false, NONE, Head::arithmetic },
    { "<=",        "vorl/whole-le",            replaced, NUMBER, false, NONE, Head::arithmetic },
    { ">=",        "vorl/whole-ge",            replaced, NUMBER, false, NONE, Head::arithmetic },
    { "number",    "vorl/whole-predicate",     replaced, NUMBER, false, NONE, Head::none },
    { "real",      "vorl/whole-predicate",     replaced, NUMBER, false, NONE, Head::none },
    { "int",       "vorl/whole-predicate",     replaced, NUMBER, false, NONE, Head::none },
    { "whole",     "vorl/whole-predicate",     replaced, NUMBER, false, NONE, Head::none },
    { "pint",      "vorl/positive-predicate",  replaced, NUMBER, false, NONE, Head::none },

    { "con",       "", 0,                     COMBINATOR, false, NONE, Head::none },
    { "compose",   "", 0,                     COMBINATOR, false, NONE, Head::none },
    { "combine",   "", 0,                     COMBINATOR, false, NONE, Head::none },
    { "cand",      "", 0,                     COMBINATOR, false, NONE, Head::none },
    { "cor",       "", 0,                     COMBINATOR, false, NONE, Head::none },
    { "foldr",     "", 0,                     COMBINATOR, false, NONE, Head::none },
    { "fuse",      "", 0,                     COMBINATOR, false, NONE, Head::none },
    { "is",        "", 0,                     COMBINATOR, false, NONE, Head::none },
    { "idfn",      "", 0,                     COMBINATOR, false, NONE, Head::none },
    { "split",     "", 0,                     COMBINATOR, false, NONE, Head::none },
    { "numr",      "", 0,                     COMBINATOR, false, NONE, Head::none },
    { "numi",      "", 0,                     COMBINATOR, false, NONE, Head::none },
    { "srnum",     "", 0,                     COMBINATOR, false, NONE, Head::none },
    { "srden",     "", 0,                     COMBINATOR, false, NONE, Head::none },
    { "buildnum",  "", 0,                     COMBINATOR, false, NONE, Head::none },

    { "i0",        "", 0,                     CONSTANT, false, NONE, Head::none },
    { "i1",        "", 0,                     CONSTANT, false, NONE, Head::none },
    { "i2",        "", 0,                     CONSTANT, false, NONE, Head::none },
    { "i10",       "", 0,                     CONSTANT, false, NONE, Head::none },
    { "i16",       "", 0,                     CONSTANT, false, NONE, Head::none },
    { "srzero",    "", 0,                     CONSTANT, false, NONE, Head::none },
    { "srone",     "", 0,                     CONSTANT, false, NONE, Head::none },

    { "parseword", "vorl/decimal-reader-word", replaced,          OVERRIDE, false, NONE, Head::none },
    { "parsenum",  "vorl/binary-number-word",  replaced,          OVERRIDE, false, NONE, Head::none },
    { "rand",      "vorl/sample-whole",        replaced,          OVERRIDE, false, NONE, Head::none },
    { "tokens",    "vorl/tokens-default",      replaced,          OVERRIDE, false, NONE, Head::none },
    { "dedup",     "vorl/dedup-default",       replaced,          OVERRIDE, false, NONE, Head::none },
    { "read",      "vorl/try-reader",          replaced | reader, OVERRIDE, false, NONE, Head::read },
    { "gets",      "vorl/gets-text",           replaced,          OVERRIDE, false, NONE, Head::none },
    { "rdc",       "vorl/try-reader",          replaced | reader, OVERRIDE, true,  NONE, Head::none },
    { "peek",      "vorl/try-reader",          replaced | reader, OVERRIDE, true,  NONE, Head::none },
    { "bitc",      "vorl/try-reader",          replaced | reader, OVERRIDE, true,  NONE, Head::none },
    { "bqex",      "vorl/constant-template",   replaced,          OVERRIDE, false, NONE, Head::none },

    // Forms of the evaluator's own table, planned while the table has them.
    { "quote",     "", 0,                     seed_none, false, NONE, Head::quote },
    { "if",        "", 0,                     seed_none, false, NONE, Head::if_ },
};

// The group order of the guard's seeds, which has to follow the order of Seed. Both seed_count and
// SEEDS walk this list, so they agree by construction, but a group left out here would drop out of
// both without a compile error. seed_none is absent because it matches no row: quote and if can be
// found by name yet are not seeds.
constexpr uint8_t SEED_ORDER[] = { COMPARED, CORE, NUMBER, COMBINATOR, CONSTANT, OVERRIDE };

// Counts group memberships, not rows, and is constexpr so that it can serve as the array length of
// SEEDS. The table has 131 rows: of counts twice, quote and if not at all, which gives 131 + 1 - 2
// = 130.
constexpr size_t seed_count()
{
    size_t count = 0;
    for (uint8_t group : SEED_ORDER) {
        // The comparison adds 0 or 1 for each row. Its parentheses matter, since != binds tighter
        // than & and would otherwise compare the group alone with zero.
        for (auto const& row : ROWS)
            count += (row.seeds & group) != 0;
    }
    return count;
}

// Made at compile time: the start-up decoder reads them on every run.
constexpr auto SEEDS = [] {
    // The length is exact only while the loop below selects rows by the same test as seed_count.
    // If the loop selected more, the write past the end would stop compilation; if it selected
    // fewer, empty names would remain at the tail. The views point at the string literals of ROWS,
    // so no text is copied.
    std::array<std::string_view, seed_count()> seeds {};
    size_t next = 0;
    // Groups are the outer loop, so a group's seeds stay together even if its rows are scattered
    // through the table. COMPARED fills positions 0 to 24, CORE 25 to 51, NUMBER 52 to 95,
    // COMBINATOR 96 to 111, CONSTANT 112 to 118 and OVERRIDE 119 to 129. Adding a row to an early
    // group therefore shifts the positions of all later groups.
    for (uint8_t group : SEED_ORDER) {
        for (auto const& row : ROWS) {
            // A row in two groups is written once for each. of lands at 50 among the CORE seeds
            // and again at 96, ahead of con, because its row stands earlier in the table than the
            // other COMBINATOR rows.
            if (row.seeds & group)
                seeds[next++] = row.name;
        }
    }
    return seeds;
}();

// The array length for STREAM_SEEDS, found by adding the stream column as 0 or 1. The table gives
// six: forms, locfns, virfns, rdc, peek and bitc.
constexpr size_t stream_seed_count()
{
    size_t count = 0;
    for (auto const& row : ROWS)
        count += row.stream;
    return count;
}

// Seeds of the stream guard in plain table order; the groups play no part, so a single pass is
// enough. These names are in SEEDS as well, because the stream column is independent of the seeds
// column: forms comes from a CORE row, peek from an OVERRIDE row.
constexpr auto STREAM_SEEDS = [] {
    std::array<std::string_view, stream_seed_count()> seeds {};
    size_t next = 0;
    for (auto const& row : ROWS) {
        if (row.stream)
            seeds[next++] = row.name;
    }
    return seeds;
}();

} // namespace

// The whole table, including the quote and if rows that library_seeds leaves out. This span and
// the two below view constants with static storage, so callers may keep them, and the row pointers
// from find, for the life of the program.
std::span<Row const> rows() { return ROWS; }

std::span<std::string_view const> stream_seeds() { return STREAM_SEEDS; }

// Position carries meaning here and names can repeat, so a caller must not sort this list or treat
// it as a set: of appears twice.
std::span<std::string_view const> library_seeds() { return SEEDS; }

// Looks a row up by its Bel name, matching the exact text. The host global column is not searched:
// read finds its row, while vorl/try-reader finds nothing although four rows name it.
Row const* find(std::string_view name)
{
    // Built on the first call and constant afterwards. The language runs this initialisation once
    // even when several threads arrive together, and later calls only read the map. The keys view
    // string literals, so they cannot dangle.
    static std::unordered_map<std::string_view, Row const*> const by_name = [] {
        std::unordered_map<std::string_view, Row const*> map;
        // The loop variable has to be a reference, since the map stores its address; a copy would
        // leave pointers to a dead local. emplace keeps the first row of a name, so a second row
        // with the same name would still show up in rows and the seeds but could not be reached
        // through find.
        for (auto const& row : ROWS)
            map.emplace(row.name, &row);
        return map;
    }();
    auto found = by_name.find(name);
    // Null means the name has no row at all. A hit does not mean that the host replaces the
    // function: car is found, but its uses are 0, so callers have to look at the row's columns
    // before acting on it.
    return found == by_name.end() ? nullptr : found->second;
}

} // namespace vorl::evaluator::accelerated
