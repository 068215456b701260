// The startup-image decoder.
//
// Decoding is one forward pass over the bytes and two passes over the nodes.
// The byte pass allocates every pair at once, its car and cdr holding the
// node indices they name, so a reference to a pair is ready whatever its
// position; that is what lets pairs refer forwards and form cycles without
// any recursion. The first node pass replaces the indices by the values; the
// second compiles flagged closure bodies and installs cached expansions. Only
// closures need building on demand (their parameters, body and scope may
// themselves be closures): one whose inputs are all ready is built at once,
// any other on an explicit task stack, so a closure chain of any length costs
// no C++ stack, and a closure reached again while it is being built is
// reported instead of looping.
//
// Every failure ends decoding with its message. A failed decode leaves no
// cycles behind: the decoder empties every pair it allocated unless the
// decode completed.
#include "evaluator/startup_image.h"

#include "support/messages.h"
#include "value/host_expansion.h"
#include "value/pair.h"
#include "support/utf8.h"
#include "evaluator/program.h"
#include "evaluator/closure.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace vorl::evaluator::startup_image {

namespace {

// Whether the [length] bytes at [a] and [b] are the same, for the short
// source names of sites: by words where a name has eight bytes or more.
inline bool same_bytes(uint8_t const* a, uint8_t const* b, size_t length)
{
    if (length < 8)
        return std::memcmp(a, b, length) == 0;
    auto differ = [&](size_t offset) {
        uint64_t a_word, b_word;
        std::memcpy(&a_word, a + offset, 8);
        std::memcpy(&b_word, b + offset, 8);
        return a_word != b_word;
    };
    for (size_t offset = 0; offset + 8 < length; offset += 8) {
        if (differ(offset))
            return false;
    }
    return !differ(length - 8);
}

bool is_scalar_value(uint32_t code)
{
    return code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
}

} // namespace

Error Input::truncated()
{
    return Error(msg::truncated_startup_image);
}

Result<std::string_view> Input::text()
{
    uint32_t length = TRY(word());
    if (m_remaining < length)
        return Error(msg::truncated_startup_image);
    std::string_view text(reinterpret_cast<char const*>(m_position), length);
    if (!support::utf8::is_ascii(text)) {
        if (auto fault = support::utf8::validate(text))
            return Error(fault->message());
    }
    m_position += length;
    m_remaining -= length;
    return text;
}

Result<std::vector<BindingRecord>> Input::bindings()
{
    std::vector<BindingRecord> records;
    TRY(append_bindings(records));
    return records;
}

Result<void> Input::append_bindings(std::vector<BindingRecord>& records)
{
    uint32_t count = TRY(word());
    if (uint64_t(count) * 8 > m_remaining)
        return Error(msg::truncated_startup_bindings);
    // Most scopes are empty.
    if (count == 0)
        return {};
    size_t first = records.size();
    records.resize(first + count);
    for (size_t record = first; record < records.size(); ++record) {
        records[record].name = word_unchecked();
        records[record].value = word_unchecked();
    }
    return {};
}

// A closure or scope being built. A closure steps through its parameters,
// body and scope; a scope through the name and then the value of each record.
struct Decoder::Task {
    bool is_scope { false };
    uint32_t index { 0 };
    uint32_t step { 0 };
    // A closure's record in m_closures.
    uint32_t pending { 0 };
    Value params;
    Value body;
    RefPtr<Name> name;
    RefPtr<Scope> scope;
};

Decoder::~Decoder()
{
    if (m_complete) {
        // Every pair is a node, in node order in the block or the list.
        if (m_cells) {
            // Four at a time: most counts stay above zero.
            auto drop = [](Pair* pair) { Value dropped = Value::adopt_pair(*pair); };
            Pair* pair = m_cells;
            Pair* const end = m_cells + m_pair_count;
            for (; end - pair >= 4; pair += 4) {
                drop(pair);
                drop(pair + 1);
                drop(pair + 2);
                drop(pair + 3);
            }
            for (; pair != end; ++pair)
                drop(pair);
        } else {
            for (Pair* pair : m_pair_list)
                Value dropped = Value::adopt_pair(*pair);
        }
        for (uint32_t symbol : m_symbols)
            std::destroy_at(&m_values[symbol]);
        for (auto const& closure : m_closures)
            std::destroy_at(&m_values[closure.node]);
        return;
    }
    // Cars and cdrs may form cycles that reference counting would never free.
    for (uint32_t index = 0; index < m_read; ++index) {
        Value& value = m_values[index];
        if (!value.is_pair())
            continue;
        Pair& pair = value.as_pair();
        pair.set_car({});
        pair.set_cdr({});
        pair.set_expansion(nullptr);
    }
    std::destroy_n(m_values.get(), m_read);
}

Result<std::unique_ptr<Decoder>> Decoder::read(Input& input, uint32_t node_count)
{
    auto decoder = std::unique_ptr<Decoder>(new Decoder());
    decoder->m_values = { std::allocator<Value>().allocate(node_count), FreeValues { node_count } };
    decoder->m_node_count = node_count;
    decoder->m_cells = Pair::reserve_cells(node_count);
    decoder->m_protected.reserve(node_count);
    auto read = decoder->read_nodes(input);
    if (decoder->m_cells)
        Pair::return_cells(decoder->m_cells + decoder->m_pair_count, node_count - decoder->m_pair_count);
    TRY(read);
    decoder->m_scope_memo.resize(decoder->m_scopes.size());
    decoder->m_scope_progress.resize(decoder->m_scopes.size(), 0);
    return decoder;
}

inline Pair& Decoder::make_pair(uint32_t index, uint32_t car, uint32_t cdr)
{
    if (!m_cells) [[unlikely]]
        return make_single_pair(index, car, cdr);
    Pair* pair = ::new (static_cast<void*>(m_cells + m_pair_count)) Pair(Value::character(car), Value::character(cdr));
    ++m_pair_count;
    std::construct_at(&m_values[index], Value::adopt_pair(*pair));
    return *pair;
}

Pair& Decoder::make_single_pair(uint32_t index, uint32_t car, uint32_t cdr)
{
    auto* pair = new Pair(Value::character(car), Value::character(cdr));
    m_pair_list.push_back(pair);
    ++m_pair_count;
    std::construct_at(&m_values[index], Value::adopt_pair(*pair));
    return *pair;
}

inline void Decoder::apply_flags(Pair& pair, uint8_t flags)
{
    if (flags & LIBRARY_CELL)
        pair.mark_library_cell();
    else if (flags & ATTACH_PROTECTED)
        m_protected.push_back(&pair);
}

size_t Decoder::source_slot(std::string_view name) const
{
    size_t slot = 0;
    while (slot < m_sources.size() && m_sources[slot].source->text() != name)
        ++slot;
    return slot;
}

// Pairs without expansion whose site, if any, is the empty one or a line of a
// source already met are most nodes: the loop reads them itself, each with one
// bounds check, and hands every other node to read_node.
Result<void> Decoder::read_nodes(Input& input)
{
    // tag, car, cdr, flags, site kind[, source name, line], expansion byte
    constexpr size_t FIXED = 12;
    // with a bundled site: the name's length and the line
    constexpr size_t FIXED_SITED = FIXED + 8;
    uint32_t const count = m_node_count;
    Value* const values = m_values.get();
    uint8_t const* bytes = input.data();
    uint8_t const* const end = bytes + input.remaining();
    // The source of the last bundled site read, by its name in the image.
    uint8_t const* last_name = nullptr;
    size_t last_length = 0;
    size_t last_slot = 0;
    // The next cell of the block, if any, and the empty site once made: held
    // here between nodes of other kinds.
    Pair* cell = m_cells ? m_cells + m_pair_count : nullptr;
    os::source::SourceSite* empty = m_empty_site.ptr();
    auto word = [&](size_t offset) {
        return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16
            | uint32_t(bytes[offset + 3]) << 24;
    };
    // A node of FIXED bytes starts before this.
    uint8_t const* const fixed_end = input.remaining() >= FIXED ? end - FIXED + 1 : bytes;
    Value* const values_end = values + count;
    for (uint32_t index = 0; index < count; ++index) {
        // Runs of plain pairs, without site (kind 0) or expansion (0), into
        // the block.
        if (cell) [[likely]] {
            Value* value = values + index;
            auto plain = [&] {
                uint16_t site_and_expansion;
                std::memcpy(&site_and_expansion, bytes + 10, 2);
                return bytes[0] == uint8_t(NodeTag::Pair) && site_and_expansion == 0;
            };
            while (value != values_end && bytes < fixed_end && plain()) {
                Pair* pair = ::new (static_cast<void*>(cell++)) Pair(Value::character(word(1)), Value::character(word(5)));
                std::construct_at(value++, Value::adopt_pair(*pair));
                if (uint8_t flags = bytes[9])
                    apply_flags(*pair, flags);
                bytes += FIXED;
            }
            index = uint32_t(value - values);
            if (index == count)
                break;
        }
        size_t const left = size_t(end - bytes);
        size_t size = FIXED;
        os::source::SourceSite* site = nullptr;
        bool common = left >= FIXED && bytes[0] == uint8_t(NodeTag::Pair);
        if (common) {
            uint8_t const site_kind = bytes[10];
            if (site_kind == uint8_t(SiteKind::None)) {
                common = bytes[FIXED - 1] == 0;
            } else if (site_kind == uint8_t(SiteKind::Empty)) {
                site = empty;
                common = site && bytes[FIXED - 1] == 0;
            } else if (site_kind == uint8_t(SiteKind::Bundled) && left >= FIXED_SITED && word(11) <= left - FIXED_SITED) {
                uint32_t const length = word(11);
                size = FIXED_SITED + length;
                if (length != last_length || !same_bytes(bytes + 15, last_name, length)) {
                    last_slot = source_slot({ reinterpret_cast<char const*>(bytes + 15), length });
                    last_name = bytes + 15;
                    last_length = length;
                }
                uint32_t const line = word(15 + length);
                // A site is made only for a pair read here: the general
                // reader makes its own.
                common = last_slot < m_sources.size() && line < LINE_TABLE_SIZE && bytes[size - 1] == 0;
                if (common)
                    site = &line_site(m_sources[last_slot], line);
            } else {
                common = false;
            }
        }
        if (!common) [[unlikely]] {
            // A symbol whose name is there in full and ASCII, as read_node
            // would read it.
            if (left >= 5 && bytes[0] == uint8_t(NodeTag::Symbol) && word(1) <= left - 5
                && support::utf8::is_ascii({ reinterpret_cast<char const*>(bytes + 5), word(1) })) {
                uint32_t const length = word(1);
                std::construct_at(&values[index], Value::symbol(Name::make({ reinterpret_cast<char const*>(bytes + 5), length })));
                m_symbols.push_back(index);
                bytes += 5 + size_t(length);
                continue;
            }
            input.skip(size_t(bytes - input.data()));
            m_read = index;
            if (cell)
                m_pair_count = size_t(cell - m_cells);
            TRY(read_node(input, index));
            bytes = input.data();
            if (cell)
                cell = m_cells + m_pair_count;
            empty = m_empty_site.ptr();
            continue;
        }
        Pair* pair;
        if (cell) [[likely]] {
            pair = ::new (static_cast<void*>(cell++)) Pair(Value::character(word(1)), Value::character(word(5)));
            std::construct_at(&values[index], Value::adopt_pair(*pair));
        } else {
            pair = &make_single_pair(index, word(1), word(5));
        }
        if (uint8_t flags = bytes[9])
            apply_flags(*pair, flags);
        if (site)
            pair->set_first_site(*site);
        bytes += size;
    }
    if (cell)
        m_pair_count = size_t(cell - m_cells);
    m_read = count;
    input.skip(size_t(bytes - input.data()));
    return {};
}

// Each node's fixed fields are covered by one check of what is left; only
// texts, sites, expansions and inline scopes check again. Any shortfall is
// "truncated startup image", as reading field by field would report it.
Result<void> Decoder::read_node(Input& input, uint32_t index)
{
    if (!input.has(1))
        return Input::truncated();
    uint8_t tag = input.byte_unchecked();
    switch (static_cast<NodeTag>(tag)) {
    case NodeTag::Nil:
        std::construct_at(&m_values[index]);
        return {};
    case NodeTag::Symbol:
        std::construct_at(&m_values[index], Value::symbol(Name::make(TRY(input.text()))));
        m_symbols.push_back(index);
        return {};
    case NodeTag::Character: {
        if (!input.has(4))
            return Input::truncated();
        uint32_t code = input.word_unchecked();
        if (!is_scalar_value(code))
            return Error(msg::bad_character);
        std::construct_at(&m_values[index], Value::character(code));
        return {};
    }
    case NodeTag::Primitive: {
        if (!input.has(1))
            return Input::truncated();
        auto primitive = value::primitive_from_id(input.byte_unchecked());
        if (!primitive)
            return Error(msg::bad_primitive);
        std::construct_at(&m_values[index], Value::primitive(*primitive));
        return {};
    }
    case NodeTag::Pair: {
        // car, cdr, library flag, site kind and, without a site, the
        // expansion byte.
        if (!input.has(11)) {
            if (!input.has(10))
                return Input::truncated();
        }
        uint32_t car = input.word_unchecked();
        uint32_t cdr = input.word_unchecked();
        uint8_t flags = input.byte_unchecked();
        uint8_t site_kind = input.byte_unchecked();
        return read_pair_rest(input, index, car, cdr, flags, site_kind);
    }
    case NodeTag::Closure: {
        if (!input.has(12))
            return Input::truncated();
        PendingClosure pending;
        pending.node = index;
        pending.params = input.word_unchecked();
        pending.body = input.word_unchecked();
        pending.scope = TRY(read_scope_reference(input));
        pending.compile = TRY(input.byte()) != 0;
        std::construct_at(&m_values[index], Value::stream(FRESH_CLOSURE | uint32_t(m_closures.size())));
        m_closures.push_back(pending);
        return {};
    }
    case NodeTag::Stream: {
        if (!input.has(4))
            return Input::truncated();
        uint32_t id = input.word_unchecked();
        if (id > 2)
            return Error(msg::bad_startup_stream);
        std::construct_at(&m_values[index], Value::stream(id));
        return {};
    }
    }
    return Error(msg::bad_startup_image_tag);
}

// A pair node from its site kind on: site, expansion, then the pair.
Result<void> Decoder::read_pair_rest(Input& input, uint32_t index, uint32_t car, uint32_t cdr, uint8_t flags, uint8_t site_kind)
{
    if (site_kind > uint8_t(SiteKind::Bundled))
        return Error(msg::bad_startup_source_location);
    RefPtr<os::source::SourceSite> site;
    if (site_kind != uint8_t(SiteKind::None))
        site = TRY(read_site(input, SiteKind(site_kind)));
    if (TRY(input.byte()) != 0) {
        // valid, immediate, macro, expansion
        if (!input.has(10))
            return Input::truncated();
        PendingExpansion pending;
        pending.node = index;
        pending.valid = input.byte_unchecked() != 0;
        pending.immediate = input.byte_unchecked() != 0;
        pending.macro = input.word_unchecked();
        pending.form = input.word_unchecked();
        m_expansions.push_back(pending);
    }
    Pair& pair = make_pair(index, car, cdr);
    apply_flags(pair, flags);
    if (site)
        pair.set_first_site(*site);
    return {};
}

Result<Ref<os::source::SourceSite>> Decoder::read_site(Input& input, SiteKind kind)
{
    if (kind == SiteKind::Empty)
        return Ref<os::source::SourceSite>(empty_site());
    // The source name: a text equal to a known source's name was validated
    // when that source was found.
    uint32_t length = TRY(input.word());
    if (!input.has(length))
        return Input::truncated();
    std::string_view name = input.peek(length);
    // Sites of one source mostly come in a row.
    size_t slot = m_last_source;
    if (slot >= m_sources.size() || m_sources[slot].source->text() != name)
        slot = source_slot(name);
    m_last_source = slot;
    if (slot == m_sources.size()) {
        if (auto fault = support::utf8::validate(name))
            return Error(fault->message());
    }
    input.skip(length);
    uint32_t line = TRY(input.word());
    if (slot == m_sources.size())
        m_sources.push_back({ TRY(os::source::Source::bundled(name)), {} });
    auto& sites = m_sources[slot];
    if (line < LINE_TABLE_SIZE)
        return Ref<os::source::SourceSite>(line_site(sites, line));
    uint64_t key = uint64_t(slot) << 32 | line;
    auto found = m_far_sites.find(key);
    if (found != m_far_sites.end())
        return found->second;
    auto site = make_ref<os::source::SourceSite>(line, sites.source);
    m_far_sites.emplace(key, site);
    return site;
}

os::source::SourceSite& Decoder::empty_site()
{
    if (!m_empty_site) [[unlikely]]
        m_empty_site = make_ref<os::source::SourceSite>(std::nullopt, nullptr);
    return *m_empty_site;
}

inline os::source::SourceSite& Decoder::line_site(SourceSites& sites, uint32_t line)
{
    if (line < sites.by_line.size()) [[likely]] {
        if (auto* site = sites.by_line[line].ptr())
            return *site;
    }
    return new_line_site(sites, line);
}

os::source::SourceSite& Decoder::new_line_site(SourceSites& sites, uint32_t line)
{
    if (sites.by_line.size() <= line)
        sites.by_line.resize(line + 1);
    auto& site = sites.by_line[line];
    site = make_ref<os::source::SourceSite>(line == 0 ? std::nullopt : std::optional<uint64_t>(line), sites.source);
    return *site;
}

Result<uint32_t> Decoder::read_scope_reference(Input& input)
{
    uint32_t index = input.word_unchecked();
    if (index < m_scopes.size())
        return index;
    if (index > m_scopes.size())
        return Error(msg::missing_startup_scope);
    StoredScope stored;
    stored.first = uint32_t(m_scope_records.size());
    for (bool& present : stored.has_slot) {
        present = TRY(input.byte()) != 0;
        if (present) {
            BindingRecord record;
            record.name = TRY(input.word());
            record.value = TRY(input.word());
            m_scope_records.push_back(record);
        }
    }
    TRY(input.append_bindings(m_scope_records));
    stored.count = uint32_t(m_scope_records.size() - stored.first);
    m_scopes.push_back(stored);
    return index;
}

Result<Value const*> Decoder::ready(uint32_t index)
{
    if (index >= m_node_count)
        return Error(msg::missing_startup_image_node);
    Value& value = m_values[index];
    if (is_built(value))
        return &value;
    uint32_t id = value.as_stream();
    if (id < FRESH_CLOSURE)
        return Error(msg::cyclic_startup_closure);
    uint32_t pending = id - FRESH_CLOSURE;
    if (build_closure_at_once(index, pending))
        return &value;
    value = Value::stream(BUILDING_CLOSURE | pending);
    Task task;
    task.index = index;
    task.pending = pending;
    m_tasks.push_back(std::move(task));
    return nullptr;
}

Result<Scope*> Decoder::ready_scope(uint32_t index)
{
    if (index >= m_scopes.size())
        return Error(msg::missing_startup_scope);
    if (m_scope_memo[index])
        return m_scope_memo[index].ptr();
    if (m_scope_progress[index])
        return Error(msg::cyclic_startup_closure);
    m_scope_progress[index] = 1;
    Task task;
    task.is_scope = true;
    task.index = index;
    task.scope = make_ref<Scope>();
    m_tasks.push_back(std::move(task));
    return nullptr;
}

// Runs the task stack until the task that started it is finished. A step
// whose input is not ready pushes a task for it and is retried once that task
// has filled its memo; nothing holds a Task& across a push.
Result<void> Decoder::run_tasks()
{
    while (!m_tasks.empty()) {
        Task& task = m_tasks.back();
        if (!task.is_scope) {
            PendingClosure const& pending = m_closures[task.pending];
            if (task.step < 2) {
                auto const* field = TRY(ready(task.step == 0 ? pending.params : pending.body));
                if (!field)
                    continue;
                (task.step == 0 ? task.params : task.body) = *field;
                ++task.step;
                continue;
            }
            Scope* scope = TRY(ready_scope(pending.scope));
            if (!scope)
                continue;
            m_values[task.index] = Value::closure(make_ref<Closure>(std::move(task.params), std::move(task.body), Ref<Scope>(*scope)));
            m_tasks.pop_back();
            continue;
        }
        StoredScope const& stored = m_scopes[task.index];
        size_t record_index = task.step / 2;
        auto stored_records = records(stored);
        if (record_index == stored_records.size()) {
            m_scope_memo[task.index] = std::move(task.scope);
            m_tasks.pop_back();
            continue;
        }
        BindingRecord record = stored_records[record_index];
        if (task.step % 2 == 0) {
            auto const* name = TRY(ready(record.name));
            if (!name)
                continue;
            if (!name->is_symbol())
                return Error(msg::bad_binding);
            task.name = Ref<Name>(name->as_name());
            ++task.step;
            continue;
        }
        auto const* value = TRY(ready(record.value));
        if (!value)
            continue;
        add_record(*task.scope, stored, record_index, task.name.release_nonnull(), *value);
        ++task.step;
    }
    return {};
}

void Decoder::add_record(Scope& scope, StoredScope const& stored, size_t record_index, Ref<Name> name, Value const& value)
{
    size_t slots = size_t(stored.has_slot[0]) + size_t(stored.has_slot[1]);
    if (record_index >= slots)
        scope.map_insert(std::move(name), value);
    else if (record_index == 0 && stored.has_slot[0])
        scope.set_slot(0, std::move(name), value);
    else
        scope.set_slot(1, std::move(name), value);
}

// Most closures need nothing built first: their parameters, body and scope
// entries are pairs, atoms or closures already built. Such a closure is made
// here without tasks; anything else, a fault included, is left to the task
// stack, which meets it in the same order and reports it the same way.
bool Decoder::build_closure_at_once(uint32_t index, uint32_t pending_index)
{
    size_t const count = m_node_count;
    auto is_ready = [&](uint32_t node) {
        return node < count && is_built(m_values[node]);
    };
    PendingClosure const& pending = m_closures[pending_index];
    if (!is_ready(pending.params) || !is_ready(pending.body) || pending.scope >= m_scopes.size())
        return false;
    RefPtr<Scope> scope = m_scope_memo[pending.scope];
    if (!scope) {
        if (m_scope_progress[pending.scope])
            return false;
        StoredScope const& stored = m_scopes[pending.scope];
        auto stored_records = records(stored);
        for (auto record : stored_records) {
            if (!is_ready(record.name) || !m_values[record.name].is_symbol() || !is_ready(record.value))
                return false;
        }
        auto made = make_ref<Scope>();
        for (size_t record = 0; record < stored_records.size(); ++record) {
            auto [name, value] = stored_records[record];
            add_record(*made, stored, record, Ref<Name>(m_values[name].as_name()), m_values[value]);
        }
        scope = made;
        m_scope_memo[pending.scope] = std::move(made);
    }
    m_values[index] = Value::closure(make_ref<Closure>(m_values[pending.params], m_values[pending.body], scope.release_nonnull()));
    return true;
}

Result<Value> Decoder::value_slow(uint32_t index)
{
    auto const* ready_value = TRY(ready(index));
    if (!ready_value) {
        TRY(run_tasks());
        ready_value = &m_values[index];
    }
    return *ready_value;
}

Result<std::pair<Ref<Name>, Value>> Decoder::binding(BindingRecord record)
{
    Value name = TRY(value(record.name));
    if (!name.is_symbol())
        return Error(msg::bad_binding);
    Value value_of_name = TRY(value(record.value));
    return std::pair<Ref<Name>, Value> { Ref<Name>(name.as_name()), std::move(value_of_name) };
}

Result<void> Decoder::link_pairs()
{
    if (!m_cells) {
        for (Pair* pair : m_pair_list)
            TRY(link_pair(*pair));
        return {};
    }
    size_t const count = m_node_count;
    Value const* const values = m_values.get();
    Pair* const end = m_cells + m_pair_count;
    for (Pair* pair = m_cells; pair != end; ++pair) {
        // A pair's car and cdr hold their node indices until here.
        uint32_t car = pair->car().as_character();
        uint32_t cdr = pair->cdr().as_character();
        if (car < count && cdr < count && !values[car].is_stream() && !values[cdr].is_stream()) [[likely]]
            pair->link_placeholders(values[car], values[cdr]);
        else
            TRY(link_pair(*pair));
    }
    return {};
}

Result<void> Decoder::link_pair(Pair& pair)
{
    // A closure not built yet, a stream or a missing node: value() builds,
    // answers or fails; building may not move m_values.
    Value car = TRY(value(pair.car().as_character()));
    Value cdr = TRY(value(pair.cdr().as_character()));
    pair.set_car(std::move(car));
    pair.set_cdr(std::move(cdr));
    return {};
}

Result<void> Decoder::compile_closure(uint32_t index)
{
    Value closure_value = TRY(value(index));
    Closure& closure = closure_value.as_closure();
    auto program = evaluator::Program::compile(closure.body, 0);
    if (!program)
        return Error(msg::bad_startup_compiled_body);
    if (closure.program)
        return Error(msg::duplicate_startup_compiled_body);
    closure.program = std::move(program);
    return {};
}

Result<void> Decoder::install_expansion(PendingExpansion const& pending)
{
    Value form = TRY(value(pending.form));
    std::optional<ImmediateCall> immediate;
    if (pending.immediate) {
        immediate = immediate_call_from_form(form);
        if (!immediate)
            return Error(msg::bad_startup_immediate_call);
    }
    Pair& pair = m_values[pending.node].as_pair();
    pair.set_expansion_valid(pending.valid);
    Value macro = TRY(value(pending.macro));
    pair.set_expansion(std::make_unique<HostExpansion>(
        HostExpansion { std::move(macro), std::move(form), 0, std::move(immediate) }));
    return {};
}

Result<void> Decoder::read_attach_section(Input& input)
{
    input.skip(4);
    AttachSection section;
    section.include_repl = TRY(input.byte()) != 0;
    uint32_t count = TRY(input.word());
    if (uint64_t(count) * 12 > input.remaining())
        return Input::truncated();
    section.closures.resize(count);
    for (auto& closure : section.closures) {
        for (auto& field : closure)
            field = input.word_unchecked();
    }
    section.library_guard = TRY(input.bindings());
    section.stream_guard = TRY(input.bindings());
    m_attach = std::move(section);
    return {};
}

Result<std::optional<PreparedAttach>> Decoder::prepared_attach()
{
    if (!m_attach)
        return std::optional<PreparedAttach>();
    PreparedAttach prepared;
    prepared.include_repl = m_attach->include_repl;
    auto seeds = library::library_seeds();
    for (auto [list_index, seed, host_index] : m_attach->closures) {
        Value list = TRY(value(list_index));
        Value host = TRY(value(host_index));
        if (!list.is_pair() || !host.is_closure() || seed >= seeds.size())
            return Error(msg::bad_startup_attach_data);
        auto key = list.object();
        prepared.snapshot.closures.insert_or_assign(key, library::LibraryClosure { std::move(list), seeds[seed], std::move(host) });
    }
    for (auto [records, guard] : { std::pair { &m_attach->library_guard, &prepared.snapshot.library_guard },
             std::pair { &m_attach->stream_guard, &prepared.snapshot.stream_guard } }) {
        guard->expected.reserve(records->size());
        for (auto record : *records) {
            auto [name, bound] = TRY(binding(record));
            guard->expected.insert_or_assign(std::move(name), std::move(bound));
        }
    }
    prepared.protected_pairs = std::move(m_protected);
    return std::optional<PreparedAttach>(std::move(prepared));
}

// In node order, as a fault in either kind is reported first by position.
Result<void> Decoder::attach_compiled()
{
    size_t closure = 0;
    size_t expansion = 0;
    while (true) {
        while (closure < m_closures.size() && !m_closures[closure].compile)
            ++closure;
        bool closures_left = closure < m_closures.size();
        bool expansions_left = expansion < m_expansions.size();
        if (!closures_left && !expansions_left)
            return {};
        if (closures_left && (!expansions_left || m_closures[closure].node < m_expansions[expansion].node))
            TRY(compile_closure(m_closures[closure++].node));
        else
            TRY(install_expansion(m_expansions[expansion++]));
    }
}

} // namespace vorl::evaluator::startup_image

namespace vorl::evaluator {

Result<Startup> Evaluator::decode_startup(os::source::Document document, std::span<uint8_t const> image)
{
    using namespace startup_image;
    // Header.
    if (image.size() < 4)
        return Error(msg::truncated_startup_image);
    if (std::memcmp(image.data(), MAGIC, 4) != 0)
        return Error(msg::bad_startup_image_magic);
    if (image.size() < 8)
        return Error(msg::truncated_startup_image);
    Input input(image.subspan(4));
    uint32_t root = TRY(input.word());
    // Global bindings, as node indices.
    auto bindings = TRY(input.bindings());
    // Nodes, with nothing after them.
    uint32_t node_count = TRY(input.word());
    if (node_count > input.remaining())
        return Error(msg::truncated_startup_nodes);
    auto decoder = TRY(Decoder::read(input, node_count));
    if (input.has(4) && std::memcmp(input.peek(4).data(), ATTACH_MAGIC, 4) == 0)
        TRY(decoder->read_attach_section(input));
    if (input.remaining() != 0)
        return Error(msg::unused_startup_image_data);
    // Cars and cdrs, then compiled bodies and expansions.
    TRY(decoder->link_pairs());
    TRY(decoder->attach_compiled());
    // The root, then the bindings in stored order.
    Value root_value = TRY(decoder->value(root));
    GlobalBindings::Map map;
    map.reserve(bindings.size());
    for (auto record : bindings) {
        auto [name, value] = TRY(decoder->binding(record));
        map.insert_or_assign(std::move(name), std::move(value));
    }
    auto prepared = TRY(decoder->prepared_attach());
    // The evaluator.
    decoder->complete();
    auto evaluator = create_empty();
    evaluator->globals().replace_map(std::move(map));
    evaluator->context().document = std::move(document);
    return Startup { std::move(evaluator), std::move(root_value), std::move(prepared) };
}

} // namespace vorl::evaluator
