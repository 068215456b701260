// Attachment checks every applicable row before it writes anything: the
// pending installations and the new literal vector are only local state until
// the last check has passed, so a failure needs no clean-up. The walks here
// (syntax comparison, library protection) use explicit stacks and visit
// marks, so neither deep nor cyclic data reaches the C++ stack.
#include "compiled/attach.h"

#include "support/messages.h"
#include "value/pair.h"
#include "bootstrap_reader/reader.h"
#include "value/bel_data.h"
#include "value/syntax.h"
#include "evaluator/closure.h"
#include "evaluator/evaluator.h"
#include "evaluator/library.h"
#include "value/visit_marks.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace vorl::compiled {

namespace {

// What install writes into one closure. Rows without an entry produce none of these, even when
// they supply literals.
struct Installation {
    Ref<Closure> closure;
    size_t min_arguments;
    size_t max_arguments;
    NativeEntry entry;
};

struct CorePrimitive {
    std::string_view name;
    Primitive primitive;
    // Must also resolve through bootstrap-primitives.
    bool resolved;
};

// Checked in this order; vorl/repl-host whether or not the REPL rows are.
constexpr CorePrimitive CORE_PRIMITIVES[] = {
    { "car", Primitive::car, true },
    { "cdr", Primitive::cdr, true },
    { "join", Primitive::join, true },
    { "id", Primitive::id, true },
    { "type", Primitive::type, true },
    { "err", Primitive::err, false },
    { "vorl/repl-host", Primitive::vorl_repl_host, false },
};

// Any reader error becomes an empty result and its message is dropped; row_failure reports instead
// which of the two texts could not be read.
std::optional<Value> read_text(std::string_view text)
{
    bootstrap_reader::Reader reader(text);
    auto form = reader.read_one();
    if (form.is_error())
        return std::nullopt;
    return form.release_value();
}

// Accepts the null pointer of a failed global lookup, so callers can pass the result of find
// unchecked.
bool is_primitive(Value const* value, Primitive primitive)
{
    return value && value->is_primitive() && value->as_primitive() == primitive;
}

// Why the core primitives or o and t fail the attachment; none when they pass.
std::optional<std::string> core_failure(Evaluator& evaluator)
{
    // The global itself is checked for every entry. Those with resolved set must also give the
    // same primitive through resolve_primitive, so redirecting either route fails the attachment.
    for (auto const& core : CORE_PRIMITIVES) {
        if (!is_primitive(evaluator.globals().find(core.name), core.primitive))
            return msg::not_bound_to_primitive(core.name);
        if (core.resolved) {
            auto resolved = evaluator.resolve_primitive(*Name::make(core.name));
            if (!resolved || !is_primitive(&*resolved, core.primitive))
                return msg::not_resolving_to_primitive(core.name);
        }
    }
    for (std::string_view name : { "o", "t" }) {
        Value const* value = evaluator.globals().find(name);
        if (!value || !value->is_symbol(name))
            return msg::not_bound_to_itself(name);
    }
    return std::nullopt;
}

// Checks one row against its live closure and collects its literals and
// entry; on failure answers why.
std::optional<std::string> row_failure(Evaluator& evaluator, TableRow const& row, RowText const& text,
    std::vector<Value>& literals, std::vector<Installation>& pending)
{
    auto failure = [&](std::string_view why) { return msg::row_failure(row.name, why); };
    // Texts are paired with rows by index alone; comparing the names catches a text list that is
    // in another order or belongs to another table.
    if (text.name != row.name)
        return failure(msg::texts_missing);
    Value const* global = evaluator.globals().find(row.name);
    if (!global || !global->is_closure())
        return failure(msg::not_bound_to_host_closure);
    auto params = read_text(text.params);
    if (!params)
        return failure(msg::parameter_text_not_one_form);
    auto body = read_text(text.body);
    if (!body)
        return failure(msg::body_text_not_one_form);
    Closure& closure = global->as_closure();
    // Syntax alone does not settle what a closure means: a captured binding could give a name in
    // an identical body another value. Only an empty scope passes.
    if (!closure.scope->is_empty())
        return failure(msg::closure_captures_bindings);
    if (!same_syntax(*params, closure.params))
        return failure(msg::parameters_differ);
    if (!same_syntax(*body, closure.body))
        return failure(msg::body_differs);
    // Literals are taken from the body of the live closure, not from the copy just read from text,
    // so translations work with the values the library itself holds.
    for (auto const& site : row.literal_sites) {
        auto literal = literal_at(closure.body, site.path);
        // A slot past the end of the vector is refused before it is written to, with the same
        // message as a path that leads nowhere.
        if (!literal || site.slot >= literals.size())
            return failure(msg::literal_path_leaves_body(site.path));
        literals[site.slot] = std::move(*literal);
    }
    // A row without an entry has still been checked in full and has filled its literal slots; it
    // only installs nothing.
    if (row.entry)
        pending.push_back({ Ref<Closure>(closure), row.min_arguments, row.max_arguments, row.entry });
    return std::nullopt;
}

void install(Evaluator& evaluator, std::vector<Value> literals, std::vector<Installation> const& pending);
void walk_dependencies(Evaluator& evaluator, evaluator::library::Library const& snapshot, std::vector<Pair*>* flagged);

// Stops at the first failure, which may leave literals and pending partly filled, so callers must
// discard both when a reason comes back. The core bindings are checked last, so a failing row is
// reported ahead of them.
std::optional<std::string> check_rows(Evaluator& evaluator, bool include_repl, std::span<TableRow const> rows,
    std::span<RowText const> texts, std::vector<Value>& literals, std::vector<Installation>& pending)
{
    for (size_t index = 0; index < rows.size(); ++index) {
        TableRow const& row = rows[index];
        // A skipped row still uses up its index, which keeps rows and texts paired: when row 3 is
        // skipped, row 4 is still checked against texts[4].
        if (!row.attach_always && !include_repl)
            continue;
        // Too few texts matter only for a row that applies: with 10 rows and 8 texts, row 8 fails
        // here unless it was skipped above.
        if (index >= texts.size())
            return msg::row_failure(row.name, msg::texts_missing);
        if (auto failure = row_failure(evaluator, row, texts[index], literals, pending))
            return failure;
    }
    return core_failure(evaluator);
}

} // namespace

bool compiled_disabled()
{
    return std::getenv("VORL_AOT_DISABLE") != nullptr;
}

bool attach(Evaluator& evaluator, bool include_repl, evaluator::library::Library* snapshot,
    evaluator::PreparedAttach* prepared)
{
    if (compiled_disabled())
        return false;
    // Falling back to the full check is possible because attach_prepared writes to neither the
    // evaluator nor the prepared data before its last refusal.
    if (prepared && attach_prepared(evaluator, include_repl, *prepared, snapshot))
        return true;
    return attach_rows_always(evaluator, include_repl, TABLE, row_texts(), snapshot);
}

// Always checks in full: prepared data describes TABLE, while the rows here are the caller's own.
bool attach_rows(Evaluator& evaluator, bool include_repl, std::span<TableRow const> rows, std::span<RowText const> texts,
    evaluator::library::Library* snapshot, Protection protection)
{
    if (compiled_disabled())
        return false;
    return attach_rows_always(evaluator, include_repl, rows, texts, snapshot, protection);
}

bool attach_prepared(Evaluator& evaluator, bool include_repl, evaluator::PreparedAttach& prepared,
    evaluator::library::Library* snapshot)
{
    if (prepared.include_repl != include_repl)
        return false;
    auto texts = row_texts();
    // Sized for all slots whichever rows apply, so slot numbers need no adjustment; slots that
    // belong only to skipped rows keep an empty Value.
    std::vector<Value> literals(LITERAL_SLOT_COUNT);
    std::vector<Installation> pending;
    pending.reserve(TABLE.size());
    for (size_t index = 0; index < TABLE.size(); ++index) {
        TableRow const& row = TABLE[index];
        if (!row.attach_always && !include_repl)
            continue;
        if (index >= texts.size() || texts[index].name != row.name)
            return false;
        Value const* global = evaluator.globals().find(row.name);
        if (!global || !global->is_closure() || !global->as_closure().scope->is_empty())
            return false;
        Closure& closure = global->as_closure();
        // Paths are followed again because the literals must come from this evaluator's closures.
        // What is left out, compared with row_failure, is reading the texts and comparing syntax.
        for (auto const& site : row.literal_sites) {
            auto literal = literal_at(closure.body, site.path);
            if (!literal || site.slot >= literals.size())
                return false;
            literals[site.slot] = std::move(*literal);
        }
        if (row.entry)
            pending.push_back({ Ref<Closure>(closure), row.min_arguments, row.max_arguments, row.entry });
    }
    // The last check that can refuse. Everything after it writes, so a new check belongs above
    // this line to keep the promise that a refusal changes nothing.
    if (core_failure(evaluator))
        return false;
    // prepare_attach listed these pairs without flagging them; the lasting flags are set here, in
    // place of a walk over the library.
    for (Pair* pair : prepared.protected_pairs)
        pair->mark_library_cell();
    prepared.protected_pairs.clear();
    install(evaluator, std::move(literals), pending);
    if (snapshot)
        *snapshot = std::move(prepared.snapshot);
    return true;
}

bool attach_rows_always(Evaluator& evaluator, bool include_repl, std::span<TableRow const> rows, std::span<RowText const> texts,
    evaluator::library::Library* snapshot, Protection protection)
{
    std::vector<Value> literals(LITERAL_SLOT_COUNT);
    std::vector<Installation> pending;
    pending.reserve(rows.size());
    // A result here is the reason for a failure, so a non-empty one means refusal. The text is
    // dropped; attach_failure makes the same checks and returns it.
    if (check_rows(evaluator, include_repl, rows, texts, literals, pending))
        return false;

    auto library = evaluator::library::Library::prepare(evaluator.globals());
    protect_dependencies(evaluator, library, protection);
    // The snapshot is moved out only after protect_dependencies has read it for its roots.
    if (snapshot)
        *snapshot = std::move(library);
    install(evaluator, std::move(literals), pending);
    return true;
}

evaluator::PreparedAttach prepare_attach(Evaluator& evaluator, bool include_repl)
{
    evaluator::PreparedAttach prepared;
    prepared.include_repl = include_repl;
    prepared.snapshot = evaluator::library::Library::prepare(evaluator.globals());
    // Passing a list makes the walk record pairs instead of flagging them, which leaves the
    // library data unflagged. The list holds plain pointers that keep no pair alive, so it must
    // not outlast the data it points into.
    walk_dependencies(evaluator, prepared.snapshot, &prepared.protected_pairs);
    return prepared;
}

namespace {

void install(Evaluator& evaluator, std::vector<Value> literals, std::vector<Installation> const& pending)
{
    // Read once and written to each closure, so all entries of one attachment carry the same stamp
    // and go stale together.
    auto stamp = evaluator.native_stamp();
    evaluator.set_literals(std::move(literals));
    for (auto& installation : pending) {
        Closure& closure = *installation.closure;
        closure.native_entry = installation.entry;
        closure.native_stamp = stamp;
        closure.min_arguments = installation.min_arguments;
        closure.max_arguments = installation.max_arguments;
    }
}

} // namespace

std::optional<std::string> attach_failure(Evaluator& evaluator, bool include_repl, std::span<TableRow const> rows,
    std::span<RowText const> texts, std::vector<Value>* literals)
{
    std::vector<Value> found(LITERAL_SLOT_COUNT);
    std::vector<Installation> pending;
    // Uses the same check_rows as a real attachment, but on local vectors that are thrown away, so
    // both agree on what passes. The caller's vector is written only on success.
    auto failure = check_rows(evaluator, include_repl, rows, texts, found, pending);
    if (!failure && literals)
        *literals = std::move(found);
    return failure;
}

bool protect_dependencies(Evaluator& evaluator)
{
    if (compiled_disabled())
        return false;
    protect_dependencies(evaluator, evaluator::library::Library::prepare(evaluator.globals()));
    return true;
}

void protect_dependencies(Evaluator& evaluator, evaluator::library::Library const& snapshot, Protection protection)
{
    // The walk can set lasting flags as it goes, so no list is needed in this case.
    if (protection == Protection::lasting) {
        walk_dependencies(evaluator, snapshot, nullptr);
        return;
    }
    // The walk itself knows only lasting flags, so for interim ones it lists the pairs and they
    // are marked afterwards.
    std::vector<Pair*> pairs;
    walk_dependencies(evaluator, snapshot, &pairs);
    for (Pair* pair : pairs)
        pair->mark_interim_library_cell();
}

namespace {

// Flags every pair protect_dependencies protects, or with [flagged] lists them.
void walk_dependencies(Evaluator& evaluator, evaluator::library::Library const& snapshot, std::vector<Pair*>* flagged)
{
    // Compared by object identity, so a second global holding the same object is skipped as well.
    // An unbound name leaves its place null.
    RefCountedBase const* skipped[2] = { nullptr, nullptr };
    for (size_t index = 0; std::string_view name : { "globe", "vorl/printer-globe" }) {
        if (Value const* value = evaluator.globals().find(name))
            skipped[index] = value->object();
        ++index;
    }
    // The roots are held by the global table and by [roots]; everything the
    // walk reaches is held by them, so it keeps plain pointers.
    std::vector<Value> roots;
    // Adds the roots that come from the snapshot, and passes the list on so that protect_snapshot
    // also records rather than flags when asked to.
    evaluator::library::Library::protect_snapshot(evaluator.globals(), snapshot, roots, flagged);
    std::vector<Value const*> work;
    work.reserve(evaluator.globals().map().size() + roots.size());
    // The stack holds addresses of elements in roots and in the global table, so neither may gain
    // or lose entries until the walk ends.
    for (auto const& root : roots)
        work.push_back(&root);
    for (auto const& entry : evaluator.globals().map())
        work.push_back(&entry.second);

    value::VisitMarks visited;
    std::vector<Closure*> closures;
    while (!work.empty()) {
        Value const& value = *work.back();
        work.pop_back();
        // Other values are dropped without looking inside; only pairs are flagged, and only pairs
        // and closures are followed.
        if (!value.is_pair() && !value.is_closure())
            continue;
        if (value.object() == skipped[0] || value.object() == skipped[1])
            continue;
        if (value.is_pair()) {
            Pair& pair = value.as_pair();
            // False for a pair met before, which ends cycles and keeps the loop from listing a
            // shared pair twice.
            if (!visited.mark(pair))
                continue;
            if (flagged)
                flagged->push_back(&pair);
            else
                pair.mark_library_cell();
            // The car is pushed last and so handled first, which keeps the stack short on long
            // lists: for (a b c) it never holds more than two entries of that list at once.
            work.push_back(&pair.cdr());
            work.push_back(&pair.car());
            continue;
        }
        Closure& closure = value.as_closure();
        if (closure.visit_mark)
            continue;
        // Unlike the marks for pairs, this one lives in the closure and outlasts the walk, so each
        // marked closure is remembered for clearing.
        closure.visit_mark = true;
        closures.push_back(&closure);
        work.push_back(&closure.params);
        work.push_back(&closure.body);
        // Bindings sit both in the two slots and in the map, and both are followed: the walk
        // covers all global values, including closures with captured bindings that row_failure
        // would refuse.
        Scope const& scope = *closure.scope;
        for (size_t slot = 0; slot < 2; ++slot) {
            if (!scope.slot(slot).is_empty())
                work.push_back(&scope.slot(slot).value);
        }
        for (auto const& entry : scope.map())
            work.push_back(&entry.value);
    }
    // A mark left set would make the next walk pass over that closure, and pairs reachable only
    // through it would stay unflagged.
    for (Closure* closure : closures)
        closure->visit_mark = false;
}

} // namespace

} // namespace vorl::compiled
