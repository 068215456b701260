// The startup-image decoder.
//
// Decoding is one forward pass over the bytes and two passes over the nodes.
// The byte pass allocates every pair at once (car and cdr nil), so a
// reference to a pair is ready whatever its position; that is what lets
// pairs refer forwards and form cycles without any recursion. The first node
// pass stores cars and cdrs; the second compiles flagged closure bodies and
// installs cached expansions. Only closures need building on demand (their
// parameters, body and scope may themselves be closures), and that runs on an
// explicit task stack: a closure chain of any length costs no C++ stack, and
// a closure reached again while it is being built is reported instead of
// looping.
//
// Every failure ends decoding with its message. A failed decode leaves no
// cycles behind: the decoder empties every pair it allocated unless the
// decode completed.
#include "evaluator/startup_image.h"

#include "value/host_expansion.h"
#include "value/pair.h"
#include "support/utf8.h"
#include "evaluator/program.h"
#include "evaluator/closure.h"

#include <cstring>

namespace vorl::evaluator::startup_image {

namespace {

constexpr char const* TRUNCATED = "truncated startup image";
constexpr char const* TRUNCATED_BINDINGS = "truncated startup bindings";
constexpr char const* MISSING_NODE = "missing startup image node";
constexpr char const* MISSING_SCOPE = "missing startup scope";
constexpr char const* BAD_BINDING = "bad binding";
constexpr char const* CYCLIC_CLOSURE = "cyclic startup closure";

bool is_scalar_value(uint32_t code)
{
    return code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
}

} // namespace

Result<uint8_t> Input::byte()
{
    if (m_remaining < 1)
        return Error(TRUNCATED);
    --m_remaining;
    return *m_position++;
}

Result<uint32_t> Input::word()
{
    if (m_remaining < 4)
        return Error(TRUNCATED);
    uint32_t value = uint32_t(m_position[0]) | uint32_t(m_position[1]) << 8 | uint32_t(m_position[2]) << 16
        | uint32_t(m_position[3]) << 24;
    m_position += 4;
    m_remaining -= 4;
    return value;
}

Result<std::string_view> Input::text()
{
    uint32_t length = TRY(word());
    if (m_remaining < length)
        return Error(TRUNCATED);
    std::string_view text(reinterpret_cast<char const*>(m_position), length);
    if (auto fault = support::utf8::validate(text))
        return Error(fault->message());
    m_position += length;
    m_remaining -= length;
    return text;
}

Result<std::vector<BindingRecord>> Input::bindings()
{
    uint32_t count = TRY(word());
    if (uint64_t(count) * 8 > m_remaining)
        return Error(TRUNCATED_BINDINGS);
    std::vector<BindingRecord> records(count);
    for (auto& record : records) {
        record.name = TRY(word());
        record.value = TRY(word());
    }
    return records;
}

// A closure or scope being built. A closure steps through its parameters,
// body and scope; a scope through the name and then the value of each record.
struct Decoder::Task {
    bool is_scope { false };
    uint32_t index { 0 };
    uint32_t step { 0 };
    Value params;
    Value body;
    RefPtr<Name> name;
    RefPtr<Scope> scope;
};

Decoder::~Decoder()
{
    if (m_complete)
        return;
    // Cars and cdrs may form cycles that reference counting would never free.
    for (auto& node : m_nodes) {
        if (!node.value.is_pair()) // a pair node cut short has no pair yet
            continue;
        Pair& pair = node.value.as_pair();
        pair.set_car({});
        pair.set_cdr({});
        pair.set_expansion(nullptr);
    }
}

Result<std::unique_ptr<Decoder>> Decoder::read(Input& input, uint32_t node_count)
{
    auto decoder = std::unique_ptr<Decoder>(new Decoder());
    decoder->m_nodes.reserve(node_count);
    for (uint32_t i = 0; i < node_count; ++i)
        TRY(decoder->read_node(input));
    decoder->m_scope_memo.resize(decoder->m_scopes.size());
    decoder->m_scope_progress.resize(decoder->m_scopes.size(), 0);
    return decoder;
}

Result<void> Decoder::read_node(Input& input)
{
    uint8_t tag = TRY(input.byte());
    Node& node = m_nodes.emplace_back();
    switch (static_cast<NodeTag>(tag)) {
    case NodeTag::Nil:
        return {};
    case NodeTag::Symbol:
        node.value = Value::symbol(Name::make(TRY(input.text())));
        return {};
    case NodeTag::Character: {
        uint32_t code = TRY(input.word());
        if (!is_scalar_value(code))
            return Error("bad character");
        node.value = Value::character(code);
        return {};
    }
    case NodeTag::Primitive: {
        auto primitive = value::primitive_from_id(TRY(input.byte()));
        if (!primitive)
            return Error("bad primitive");
        node.value = Value::primitive(*primitive);
        return {};
    }
    case NodeTag::Pair: {
        node.kind = Node::Kind::Pair;
        node.fields[0] = TRY(input.word());
        node.fields[1] = TRY(input.word());
        bool library_cell = TRY(input.byte()) != 0;
        auto site_kind = TRY(input.byte());
        if (site_kind > uint8_t(SiteKind::Bundled))
            return Error("bad startup source location");
        RefPtr<os::source::SourceSite> site;
        if (site_kind != uint8_t(SiteKind::None))
            site = TRY(read_site(input, SiteKind(site_kind)));
        if (TRY(input.byte()) != 0) {
            node.has_expansion = true;
            node.expansion_valid = TRY(input.byte()) != 0;
            node.immediate = TRY(input.byte()) != 0;
            node.fields[2] = TRY(input.word());
            node.fields[3] = TRY(input.word());
        }
        node.value = Value::pair({}, {});
        Pair& pair = node.value.as_pair();
        if (library_cell)
            pair.mark_library_cell();
        if (site)
            pair.set_site(site.release_nonnull());
        return {};
    }
    case NodeTag::Closure:
        node.kind = Node::Kind::Closure;
        node.fields[0] = TRY(input.word());
        node.fields[1] = TRY(input.word());
        node.fields[2] = TRY(read_scope_reference(input));
        node.compile = TRY(input.byte()) != 0;
        return {};
    case NodeTag::Stream: {
        uint32_t id = TRY(input.word());
        if (id > 2)
            return Error("bad startup stream");
        node.value = Value::stream(id);
        return {};
    }
    }
    return Error("bad startup image tag");
}

Result<Ref<os::source::SourceSite>> Decoder::read_site(Input& input, SiteKind kind)
{
    if (kind == SiteKind::Empty) {
        if (!m_empty_site)
            m_empty_site = make_ref<os::source::SourceSite>(std::nullopt, nullptr);
        return Ref<os::source::SourceSite>(*m_empty_site);
    }
    auto name = TRY(input.text());
    uint32_t line = TRY(input.word());
    size_t slot = 0;
    while (slot < m_sources.size() && m_sources[slot]->text() != name)
        ++slot;
    if (slot == m_sources.size())
        m_sources.push_back(TRY(os::source::Source::bundled(name)));
    uint64_t key = uint64_t(slot) << 32 | line;
    auto found = m_sites.find(key);
    if (found != m_sites.end())
        return found->second;
    auto site = make_ref<os::source::SourceSite>(line == 0 ? std::nullopt : std::optional<uint64_t>(line), m_sources[slot]);
    m_sites.emplace(key, site);
    return site;
}

Result<uint32_t> Decoder::read_scope_reference(Input& input)
{
    uint32_t index = TRY(input.word());
    if (index < m_scopes.size())
        return index;
    if (index > m_scopes.size())
        return Error(MISSING_SCOPE);
    StoredScope stored;
    for (bool& present : stored.has_slot) {
        present = TRY(input.byte()) != 0;
        if (present) {
            BindingRecord record;
            record.name = TRY(input.word());
            record.value = TRY(input.word());
            stored.records.push_back(record);
        }
    }
    auto map = TRY(input.bindings());
    stored.records.insert(stored.records.end(), map.begin(), map.end());
    m_scopes.push_back(std::move(stored));
    return index;
}

Result<Value const*> Decoder::ready(uint32_t index)
{
    if (index >= m_nodes.size())
        return Error(MISSING_NODE);
    Node& node = m_nodes[index];
    if (node.kind != Node::Kind::Closure || node.progress == Node::Progress::Done)
        return &node.value;
    if (node.progress == Node::Progress::Decoding)
        return Error(CYCLIC_CLOSURE);
    node.progress = Node::Progress::Decoding;
    Task task;
    task.index = index;
    m_tasks.push_back(std::move(task));
    return nullptr;
}

Result<Scope*> Decoder::ready_scope(uint32_t index)
{
    if (index >= m_scopes.size())
        return Error(MISSING_SCOPE);
    if (m_scope_memo[index])
        return m_scope_memo[index].ptr();
    if (m_scope_progress[index])
        return Error(CYCLIC_CLOSURE);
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
            Node& node = m_nodes[task.index];
            if (task.step < 2) {
                auto const* field = TRY(ready(node.fields[task.step]));
                if (!field)
                    continue;
                (task.step == 0 ? task.params : task.body) = *field;
                ++task.step;
                continue;
            }
            Scope* scope = TRY(ready_scope(node.fields[2]));
            if (!scope)
                continue;
            node.value = Value::closure(make_ref<Closure>(std::move(task.params), std::move(task.body), Ref<Scope>(*scope)));
            node.progress = Node::Progress::Done;
            m_tasks.pop_back();
            continue;
        }
        StoredScope const& stored = m_scopes[task.index];
        size_t record_index = task.step / 2;
        if (record_index == stored.records.size()) {
            m_scope_memo[task.index] = std::move(task.scope);
            m_tasks.pop_back();
            continue;
        }
        BindingRecord record = stored.records[record_index];
        if (task.step % 2 == 0) {
            auto const* name = TRY(ready(record.name));
            if (!name)
                continue;
            if (!name->is_symbol())
                return Error(BAD_BINDING);
            task.name = Ref<Name>(name->as_name());
            ++task.step;
            continue;
        }
        auto const* value = TRY(ready(record.value));
        if (!value)
            continue;
        size_t slots = size_t(stored.has_slot[0]) + size_t(stored.has_slot[1]);
        Ref<Name> name = task.name.release_nonnull();
        if (record_index >= slots)
            task.scope->map_insert(std::move(name), *value);
        else if (record_index == 0 && stored.has_slot[0])
            task.scope->set_slot(0, std::move(name), *value);
        else
            task.scope->set_slot(1, std::move(name), *value);
        ++task.step;
    }
    return {};
}

Result<Value> Decoder::value_slow(uint32_t index)
{
    auto const* ready_value = TRY(ready(index));
    if (!ready_value) {
        TRY(run_tasks());
        ready_value = &m_nodes[index].value;
    }
    return *ready_value;
}

Result<std::pair<Ref<Name>, Value>> Decoder::binding(BindingRecord record)
{
    Value name = TRY(value(record.name));
    if (!name.is_symbol())
        return Error(BAD_BINDING);
    Value value_of_name = TRY(value(record.value));
    return std::pair<Ref<Name>, Value> { Ref<Name>(name.as_name()), std::move(value_of_name) };
}

Result<void> Decoder::link_pairs()
{
    for (auto& node : m_nodes) {
        if (node.kind != Node::Kind::Pair)
            continue;
        Pair& pair = node.value.as_pair();
        pair.set_car(TRY(value(node.fields[0])));
        pair.set_cdr(TRY(value(node.fields[1])));
    }
    return {};
}

Result<void> Decoder::attach_compiled()
{
    for (uint32_t index = 0; index < m_nodes.size(); ++index) {
        Node& node = m_nodes[index];
        if (node.kind == Node::Kind::Closure && node.compile) {
            Value closure_value = TRY(value(index));
            Closure& closure = closure_value.as_closure();
            auto program = evaluator::Program::compile(closure.body, 0);
            if (!program)
                return Error("bad startup compiled body");
            if (closure.program)
                return Error("duplicate startup compiled body");
            closure.program = std::move(program);
        } else if (node.kind == Node::Kind::Pair && node.has_expansion) {
            Value form = TRY(value(node.fields[3]));
            std::optional<ImmediateCall> immediate;
            if (node.immediate) {
                immediate = immediate_call_from_form(form);
                if (!immediate)
                    return Error("bad startup immediate call");
            }
            Pair& pair = node.value.as_pair();
            pair.set_expansion_valid(node.expansion_valid);
            Value macro = TRY(value(node.fields[2]));
            pair.set_expansion(std::make_unique<HostExpansion>(
                HostExpansion { std::move(macro), std::move(form), 0, std::move(immediate) }));
        }
    }
    return {};
}

} // namespace vorl::evaluator::startup_image

namespace vorl::evaluator {

Result<Startup> Evaluator::decode_startup(os::source::Document document, std::span<uint8_t const> image)
{
    using namespace startup_image;
    // Header.
    if (image.size() < 4)
        return Error(TRUNCATED);
    if (std::memcmp(image.data(), MAGIC, 4) != 0)
        return Error("bad startup image magic");
    if (image.size() < 8)
        return Error(TRUNCATED);
    Input input(image.subspan(4));
    uint32_t root = TRY(input.word());
    // Global bindings, as node indices.
    auto bindings = TRY(input.bindings());
    // Nodes, with nothing after them.
    uint32_t node_count = TRY(input.word());
    if (node_count > input.remaining())
        return Error("truncated startup nodes");
    auto decoder = TRY(Decoder::read(input, node_count));
    if (input.remaining() != 0)
        return Error("unused startup image data");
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
    // The evaluator.
    decoder->complete();
    auto evaluator = create_empty();
    evaluator->globals().replace_map(std::move(map));
    evaluator->context().document = std::move(document);
    return Startup { std::move(evaluator), std::move(root_value) };
}

} // namespace vorl::evaluator
