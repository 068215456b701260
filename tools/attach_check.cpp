/*
 * Checks that compiled functions line up with a stored library image and reports the first
 * mismatch as an error message. One check attaches the rows it is given and tests where their
 * literals land, one tests the accelerated names against the globals and the table, and one
 * attaches the library in two ways, from the image's prepared section and from the table rows, and
 * compares the resulting heaps. Each check decodes the image for itself, so none depends on what
 * another has attached.
 */
#include "attach_check.h"
#include "value/syntax.h"

#include "compiled/attach.h"
#include "value/bel_data.h"
#include "evaluator/accelerated.h"
#include "evaluator/evaluator.h"
#include "evaluator/library.h"
#include "os/source.h"

#include "evaluator/closure.h"
#include "evaluator/scope.h"
#include "value/pair.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorl::attach_check {

using namespace compiled;

Result<void> check_image(std::span<uint8_t const> image, std::span<TableRow const> rows, std::span<RowText const> texts,
    bool include_repl)
{
    auto startup = TRY(evaluator::Evaluator::decode_startup(TRY(os::source::Document::stdin_document()), image));
    // Filled by attach_failure, which returns a message on failure and nothing on success. The
    // sites below index this vector by slot, so it is used only once that call has succeeded.
    std::vector<Value> literals;
    if (auto failure = attach_failure(*startup.evaluator, include_repl, rows, texts, &literals))
        return Error(std::move(*failure));
    for (auto const& row : rows) {
        // A row that is not always attached counts only when include_repl is set; otherwise its
        // literal slots are not looked at.
        if (!row.attach_always && !include_repl)
            continue;
        for (auto const& site : row.literal_sites) {
            // The expected text is built anew, so it can match the literal only in structure,
            // never as the same object.
            if (!value::structurally_equal(literals[site.slot], value::text_value(site.text)))
                return Error("row " + std::string(row.name) + ": literal path " + std::string(site.path)
                    + " does not land on \"" + std::string(site.text) + "\"");
        }
    }
    return {};
}

Result<void> check_accelerated(std::span<uint8_t const> image, std::span<TableRow const> rows)
{
    namespace accelerated = evaluator::accelerated;
    auto startup = TRY(evaluator::Evaluator::decode_startup(TRY(os::source::Document::stdin_document()), image));
    auto& evaluator = *startup.evaluator;
    auto snapshot = evaluator::library::Library::prepare(evaluator.globals());
    auto const& library = snapshot.library_map(evaluator.globals());
    for (auto const& row : accelerated::rows()) {
        std::string name(row.name);
        // A row with none of the three uses, compared, replaced or direct, makes no claim to check
        // and is skipped.
        bool recorded = row.uses & (accelerated::compared | accelerated::replaced);
        if (!recorded && !row.uses_as(accelerated::direct))
            continue;
        // The closure is looked up under the host name and the library definition under the row's
        // own name, since the two may differ.
        Value const* host = evaluator.globals().find(row.host_name());
        if (!host || !host->is_closure())
            return Error("accelerated name " + name + ": " + std::string(row.host_name()) + " is not a host closure");
        auto bound = library.find(row.name);
        if (bound == library.end())
            return Error("accelerated name " + name + ": the library does not define it");
        // Only a compared row needs its library definition to be found in the snapshot. A row that
        // is replaced but not compared passes this point as long as the library defines the name.
        if (row.uses_as(accelerated::compared) && !snapshot.find(bound->second))
            return Error("accelerated name " + name + ": the library's definition differs from its host closure");
        if (row.uses_as(accelerated::direct)
            && std::none_of(rows.begin(), rows.end(), [&](TableRow const& table_row) { return table_row.name == row.host_name(); }))
            return Error("accelerated name " + name + ": called directly but not a row of the compiled-function table");
    }
    return {};
}


namespace {

// Walks two heaps side by side, matching their objects one to one.
class HeapMatch {
public:
    Result<void> same(Value const& a, Value const& b, std::string_view where)
    {
        // An explicit stack in place of recursion keeps long lists from using up the call stack.
        // It holds pointers to values inside the two heaps, so neither may change during the walk.
        // The matches last from call to call, which makes sharing between different roots count as
        // well.
        m_work.push_back({ &a, &b });
        while (!m_work.empty()) {
            auto [x, y] = m_work.back();
            m_work.pop_back();
            if (!TRY(step(*x, *y)))
                return Error("the prepared attachment differs at " + std::string(where));
        }
        return {};
    }

    // Whether [a] and [b] are values already matched (or equal atoms).
    bool identical(Value const& a, Value const& b) const
    {
        if (a.tag() != b.tag())
            return false;
        if (a.is_symbol())
            return a.symbol_text() == b.symbol_text();
        if (!a.object())
            return a.immediate() == b.immediate();
        // This is a lookup only and queues nothing: an object the walk has not reached gives
        // false, so same() has to run on the roots first.
        auto found = m_matched.find(a.object());
        return found != m_matched.end() && found->second == b.object();
    }

private:
    // Compares one pair of values and queues what they hold.
    Result<bool> step(Value const& a, Value const& b)
    {
        if (a.tag() != b.tag())
            return false;
        if (a.is_symbol())
            return a.symbol_text() == b.symbol_text();
        if (!a.object())
            return a.immediate() == b.immediate();
        // The pairing is recorded before the contents are compared, so a cycle ends at its second
        // visit. It also checks sharing: if two places hold one object in the first heap, both
        // must hold the same partner in the second.
        auto [found, fresh] = m_matched.try_emplace(a.object(), b.object());
        if (!fresh)
            return found->second == b.object();
        if (a.is_pair()) {
            if (a.as_pair().is_library_cell() != b.as_pair().is_library_cell())
                return false;
            m_work.push_back({ &a.car(), &b.car() });
            m_work.push_back({ &a.cdr(), &b.cdr() });
            return true;
        }
        // With symbols, inline atoms and pairs dealt with, only a closure is left. Of its program
        // just the presence is compared.
        auto const& x = a.as_closure();
        auto const& y = b.as_closure();
        if (x.native_entry != y.native_entry || x.native_stamp != y.native_stamp || x.min_arguments != y.min_arguments
            || x.max_arguments != y.max_arguments || bool(x.program) != bool(y.program))
            return false;
        m_work.push_back({ &x.params, &y.params });
        m_work.push_back({ &x.body, &y.body });
        // Slots are compared by position, and an empty one matches only an empty one. The bindings
        // in the map are looked up by name instead, so their order does not matter.
        for (size_t slot = 0; slot < 2; ++slot) {
            auto const& p = x.scope->slot(slot);
            auto const& q = y.scope->slot(slot);
            if (p.is_empty() != q.is_empty() || (!p.is_empty() && p.name->text() != q.name->text()))
                return false;
            if (!p.is_empty())
                m_work.push_back({ &p.value, &q.value });
        }
        if (x.scope->map().size() != y.scope->map().size())
            return false;
        for (auto const& binding : x.scope->map()) {
            auto const* other = y.scope->find(*binding.name);
            if (!other)
                return false;
            m_work.push_back({ &binding.value, other });
        }
        return true;
    }

    std::vector<std::pair<Value const*, Value const*>> m_work;
    std::unordered_map<RefCountedBase const*, RefCountedBase const*> m_matched;
};

bool same_guard(HeapMatch const& match, evaluator::library::LibraryGuard const& a, evaluator::library::LibraryGuard const& b)
{
    // With equal sizes, finding every name of a in b means that b has no others. The values are
    // compared through the recorded matches.
    if (a.expected.size() != b.expected.size())
        return false;
    for (auto const& [name, value] : a.expected) {
        auto other = b.expected.find(name);
        if (other == b.expected.end() || !match.identical(value, other->second))
            return false;
    }
    return true;
}

} // namespace

Result<void> check_prepared(std::span<uint8_t const> image, bool include_repl)
{
    // The same image is decoded twice to get two separate heaps, one to attach from the prepared
    // section and one from the rows of TABLE.
    auto fast = TRY(evaluator::Evaluator::decode_startup(TRY(os::source::Document::stdin_document()), image));
    auto full = TRY(evaluator::Evaluator::decode_startup(TRY(os::source::Document::stdin_document()), image));
    if (!fast.prepared)
        return Error("the image has no attach section");
    evaluator::library::Library fast_snapshot;
    evaluator::library::Library full_snapshot;
    if (!attach_prepared(*fast.evaluator, include_repl, *fast.prepared, &fast_snapshot))
        return Error("the attach section does not attach");
    if (!attach_rows_always(*full.evaluator, include_repl, TABLE, row_texts(), &full_snapshot))
        return Error("the compiled library does not attach");

    // The globals are the roots of the walk and must come first. Literals, closures and guards are
    // afterwards only looked up in its matches, so a pair or closure that no global reaches counts
    // as a difference.
    HeapMatch match;
    auto const& globals = fast.evaluator->globals().map();
    if (globals.size() != full.evaluator->globals().map().size())
        return Error("the prepared attachment differs in its globals");
    for (auto const& [name, value] : globals) {
        Value const* other = full.evaluator->globals().find(*name);
        if (!other)
            return Error("the prepared attachment differs in its globals");
        TRY(match.same(value, *other, name->text()));
    }
    auto const& literals = fast.evaluator->literals();
    auto const& full_literals = full.evaluator->literals();
    if (literals.size() != full_literals.size())
        return Error("the prepared attachment differs in its literals");
    for (size_t slot = 0; slot < literals.size(); ++slot) {
        if (!match.identical(literals[slot], full_literals[slot]))
            return Error("the prepared attachment differs in literal " + std::to_string(slot));
    }
    if (fast_snapshot.closures.size() != full_snapshot.closures.size())
        return Error("the prepared snapshot differs in its library closures");
    // Entries are paired by their matched list, not by key. The first full entry with the same
    // list decides: its name and host must agree as well, and finding no such entry is a
    // difference.
    for (auto const& [key, closure] : fast_snapshot.closures) {
        bool same = false;
        for (auto const& [full_key, full_closure] : full_snapshot.closures) {
            if (match.identical(closure.list, full_closure.list)) {
                same = full_closure.name == closure.name && match.identical(closure.host, full_closure.host);
                break;
            }
        }
        if (!same)
            return Error("the prepared snapshot differs at library closure " + std::string(closure.name));
    }
    if (!same_guard(match, fast_snapshot.library_guard, full_snapshot.library_guard))
        return Error("the prepared snapshot differs in its library guard");
    if (!same_guard(match, fast_snapshot.stream_guard, full_snapshot.stream_guard))
        return Error("the prepared snapshot differs in its stream guard");
    return {};
}

} // namespace vorl::attach_check
