// Attaching the compiled library: checking the compiled-function table against
// the live library and installing native entries into the library's host
// closures, all of them or none.
//
// A native entry is attached only to a closure whose definition is, node for
// node, the one its translation was made from: each row's texts are read back
// with the bootstrap reader and compared with the live closure. The stamps
// written with each entry switch it off as soon as a global is defined or
// library data changes; protect_dependencies flags what counts as library data.
// VORL_AOT_DISABLE (present with any value) turns all of this off; it is read
// at every call, never cached.
#pragma once

#include "compiled/forward.h"
#include "value/value.h"
#include "compiled/table.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::evaluator {
class Evaluator;
struct PreparedAttach;
}

namespace vorl::evaluator::library {
class Library;
}

namespace vorl::compiled {

// Whether VORL_AOT_DISABLE is present in the environment now.
bool compiled_disabled();

// How an attachment flags the library data it protects: with lasting flags,
// which images keep, or with interim ones, which the image builder uses while
// the library loads, so that what its passing host globals hold then is not
// library data in the images (Pair::mark_interim_library_cell).
enum class Protection {
    lasting,
    interim,
};

// Checks the rows of TABLE that apply (the REPL rows only when
// [include_repl]) and installs their entries with fresh stamps and a new
// literal vector; true when installed. On any failure nothing changes. When
// installed, [snapshot] (if given) receives the library snapshot that
// protecting the dependencies took. With [prepared], the data of a built-in
// image decoded just now on which nothing has run, the checks the build made
// are not repeated (attach_prepared); it is used up either way.
bool attach(Evaluator& evaluator, bool include_repl, evaluator::library::Library* snapshot = nullptr,
    evaluator::PreparedAttach* prepared = nullptr);

// Attaches TABLE with what [prepared] holds instead of reading the row texts,
// walking the library and taking the snapshot: what the build checked that
// attaching in full computes for the same image (attach_check). False, with
// nothing changed, when [prepared] was made for the other set of rows or a
// row's closure or literal is not where the table says; whatever
// VORL_AOT_DISABLE says.
bool attach_prepared(Evaluator& evaluator, bool include_repl, evaluator::PreparedAttach& prepared,
    evaluator::library::Library* snapshot = nullptr);

// attach_rows whatever VORL_AOT_DISABLE says.
bool attach_rows_always(Evaluator& evaluator, bool include_repl, std::span<TableRow const> rows,
    std::span<RowText const> texts, evaluator::library::Library* snapshot = nullptr,
    Protection protection = Protection::lasting);

// What attach_prepared needs of [evaluator] as it is now, without changing
// it: the snapshot and the pairs protect_dependencies would flag. The image
// builder writes it into the attach section.
evaluator::PreparedAttach prepare_attach(Evaluator& evaluator, bool include_repl);

// attach over [rows] with their [texts] (matched by index and name): the image
// builder checks the texts it generates with it, and tests use small tables.
bool attach_rows(Evaluator& evaluator, bool include_repl, std::span<TableRow const> rows, std::span<RowText const> texts,
    evaluator::library::Library* snapshot = nullptr, Protection protection = Protection::lasting);

// Why attach_rows would fail on [evaluator] as it is now, whatever
// VORL_AOT_DISABLE says: the first row or core binding that does not pass,
// as "row NAME: REASON" or "NAME is not bound ...". None when every check
// passes; then [literals], when given, receives the literal vector that
// attachment would install. Installs nothing.
std::optional<std::string> attach_failure(Evaluator& evaluator, bool include_repl, std::span<TableRow const> rows,
    std::span<RowText const> texts, std::vector<Value>* literals = nullptr);

// Flags as library data every pair reachable from the global values (except
// through globe and vorl/printer-globe) and from the snapshot's dependencies;
// false only when VORL_AOT_DISABLE is present.
bool protect_dependencies(Evaluator& evaluator);
// The same with the snapshot Library::prepare answers for the evaluator's
// globals, whatever VORL_AOT_DISABLE says.
void protect_dependencies(Evaluator& evaluator, evaluator::library::Library const& snapshot,
    Protection protection = Protection::lasting);

} // namespace vorl::compiled
