// The startup image: a compact byte serialisation of an evaluated heap (the
// global bindings, one root value and everything reachable from them, with
// the per-pair metadata and the compile marks of host closures). Decoding an
// image is the only way to make an evaluator; the writer lives in tools/.
//
// Layout, all integers u32 little-endian unless marked u8:
//   "VLS4" root bindings(count, (name value)*) node-count node*
// Nodes: 0 nil; 1 symbol (length, UTF-8 bytes); 2 character (code point);
// 3 primitive (u8 id); 4 pair (car, cdr, u8 flags: 1 library cell, 2 flagged
// when the compiled library attaches; u8 site kind with its fields, u8
// expansion present [u8 valid, u8 immediate, macro, expansion]); 5 host closure (params, body, scope reference, u8 compile);
// 6 stream (0, 1 or 2). Site kinds: 0 none; 1 a site without line or source;
// 2 built-in source name (length, bytes) and line (0 = no line). A scope
// reference k names scope k; k equal to the number of scopes so far defines
// it inline: u8 slot-0 present [name value], u8 slot-1 present [name value],
// map count and (name value) records.
//
// The nodes may be followed by the attach section, which the image builder
// writes for the images the compiled library attaches to, and which the build
// checks against attaching in full (PreparedAttach):
//   "ATCH" u8 include-repl, closure count (list, library-seed index, host)*,
//   library-guard count (name value)*, stream-guard count (name value)*
#pragma once

#include "value/value.h"
#include "support/result.h"
#include "evaluator/evaluator.h"
#include "evaluator/scope.h"
#include "os/source.h"
#include "os/source_site.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorl::evaluator::startup_image {

inline constexpr char MAGIC[4] = { 'V', 'L', 'S', '4' };
inline constexpr char ATTACH_MAGIC[4] = { 'A', 'T', 'C', 'H' };

// The bits of a pair's flags byte.
inline constexpr uint8_t LIBRARY_CELL = 1;
inline constexpr uint8_t ATTACH_PROTECTED = 2;

// Node tags of the image, distinct from the in-memory value tags.
enum class NodeTag : uint8_t {
    Nil = 0,
    Symbol = 1,
    Character = 2,
    Primitive = 3,
    Pair = 4,
    Closure = 5,
    Stream = 6,
};

enum class SiteKind : uint8_t {
    None = 0,
    Empty = 1,
    Bundled = 2,
};

// A (name node, value node) record of the global bindings or of a scope.
struct BindingRecord {
    uint32_t name;
    uint32_t value;
};

// One scope as stored: its present slots first, then its map records, all
// [count] of them from [first] on in the decoder's table of scope records.
struct StoredScope {
    bool has_slot[2] { false, false };
    uint32_t first { 0 };
    uint32_t count { 0 };
};

// The unread rest of an image, with readers that fail on any read past its end.
class Input {
public:
    explicit Input(std::span<uint8_t const> bytes)
        : m_position(bytes.data())
        , m_remaining(bytes.size())
    {
    }

    size_t remaining() const { return m_remaining; }
    uint8_t const* data() const { return m_position; }

    // Whether [count] more bytes are there: one check that covers the
    // unchecked reads of a node's fixed fields.
    bool has(size_t count) const { return m_remaining >= count; }
    uint8_t byte_unchecked()
    {
        --m_remaining;
        return *m_position++;
    }
    uint32_t word_unchecked()
    {
        uint32_t value = uint32_t(m_position[0]) | uint32_t(m_position[1]) << 8 | uint32_t(m_position[2]) << 16
            | uint32_t(m_position[3]) << 24;
        m_position += 4;
        m_remaining -= 4;
        return value;
    }
    // The next [length] bytes, without reading them; the caller checked has().
    std::string_view peek(size_t length) const { return { reinterpret_cast<char const*>(m_position), length }; }
    void skip(size_t length)
    {
        m_position += length;
        m_remaining -= length;
    }

    // Inline: the decoder reads several of these per node.
    Result<uint8_t> byte()
    {
        if (m_remaining < 1) [[unlikely]]
            return truncated();
        return byte_unchecked();
    }
    Result<uint32_t> word()
    {
        if (m_remaining < 4) [[unlikely]]
            return truncated();
        return word_unchecked();
    }
    // A u32 length and that many bytes of UTF-8.
    Result<std::string_view> text();
    // A count of (name, value) records: "truncated startup bindings" when
    // they cannot fit in what is left.
    Result<std::vector<BindingRecord>> bindings();
    // The same, appended to [records].
    Result<void> append_bindings(std::vector<BindingRecord>& records);

    // "truncated startup image".
    static Error truncated();

private:
    uint8_t const* m_position;
    size_t m_remaining;
};

// Rebuilds the heap of one image. Atoms are made and pairs allocated as the
// nodes are read, in node order into one block of cells where the pair
// allocator gives one, each pair holding the indices of its car and cdr as
// placeholder atoms until link_pairs stores the real values; closures wait
// as pending records and are built on demand, at once when all they need is
// ready and otherwise with an explicit stack, so neither the depth of data
// nor closures nested through scopes recurse on the C++ stack.
class Decoder {
public:
    // Reads every node of [input] (after the header), allocating pairs as it goes.
    static Result<std::unique_ptr<Decoder>> read(Input& input, uint32_t node_count);

    // Empties the pairs of an unfinished decode, whose cycles would leak.
    ~Decoder();
    Decoder(Decoder const&) = delete;
    Decoder& operator=(Decoder const&) = delete;

    // Marks the heap as handed over: the destructor leaves it alone.
    void complete() { m_complete = true; }

    // The value of node [index]: the same value for every reference.
    Result<Value> value(uint32_t index)
    {
        if (index < m_node_count && !m_values[index].is_stream()) [[likely]]
            return m_values[index];
        return value_slow(index);
    }

    // A global binding: the name node must be a symbol ("bad binding").
    Result<std::pair<Ref<Name>, Value>> binding(BindingRecord record);

    // Stores car and cdr into every pair.
    Result<void> link_pairs();
    // Stores car and cdr into one pair, the long way.
    [[gnu::noinline]] Result<void> link_pair(Pair& pair);
    // Compiles flagged closure bodies and installs cached expansions.
    Result<void> attach_compiled();

    // Reads the attach section, which starts at [input].
    Result<void> read_attach_section(Input& input);
    // The attach section's data, once the heap is linked; none without one.
    Result<std::optional<PreparedAttach>> prepared_attach();

private:
    struct Task;
    // A closure node: its parameters, body and scope as read.
    struct PendingClosure {
        uint32_t node;
        uint32_t params;
        uint32_t body;
        uint32_t scope;
        bool compile;
    };
    // A pair node's cached expansion as read.
    struct PendingExpansion {
        uint32_t node;
        bool valid;
        bool immediate;
        uint32_t macro;
        uint32_t form;
    };

    // A closure node's value until it is built: a stream value whose id, far
    // above any stream node's, is one of these bits or'ed with the closure's
    // record in m_closures (a record takes 14 bytes or more, so an image has
    // fewer than 2^30 of them). One tag test tells a ready value (any other
    // kind, or a stream up to 2) from these.
    static constexpr uint32_t BUILDING_CLOSURE = 1u << 30;
    static constexpr uint32_t FRESH_CLOSURE = 1u << 31;
    static bool is_built(Value const& value) { return !value.is_stream() || value.as_stream() < BUILDING_CLOSURE; }

    Decoder() = default;

    Result<Value> value_slow(uint32_t index);
    Result<void> read_nodes(Input& input);
    // The slot in m_sources of the source named [name]; m_sources.size()
    // when it was not met yet.
    size_t source_slot(std::string_view name) const;
    Result<void> read_node(Input& input, uint32_t index);
    // A new pair for node [index], its car and cdr holding their node indices.
    Pair& make_pair(uint32_t index, uint32_t car, uint32_t cdr);
    Pair& make_single_pair(uint32_t index, uint32_t car, uint32_t cdr);
    void apply_flags(Pair& pair, uint8_t flags);
    Result<void> read_pair_rest(Input& input, uint32_t index, uint32_t car, uint32_t cdr, uint8_t flags, uint8_t site_kind);
    Result<Ref<os::source::SourceSite>> read_site(Input& input, SiteKind kind);
    os::source::SourceSite& empty_site();
    // The site of [line] (below LINE_TABLE_SIZE) of a known source, made the
    // first time.
    struct SourceSites;
    os::source::SourceSite& line_site(SourceSites& sites, uint32_t line);
    [[gnu::noinline]] os::source::SourceSite& new_line_site(SourceSites& sites, uint32_t line);
    Result<uint32_t> read_scope_reference(Input& input);
    Result<void> compile_closure(uint32_t index);
    Result<void> install_expansion(PendingExpansion const& pending);

    // The value of node [index] when ready; otherwise pushes a task for it
    // and answers null.
    Result<Value const*> ready(uint32_t index);
    Result<Scope*> ready_scope(uint32_t index);
    // Builds closure node [index], whose record is m_closures[pending], when
    // everything it needs is ready; false, having changed nothing, otherwise.
    bool build_closure_at_once(uint32_t index, uint32_t pending);
    static void add_record(Scope& scope, StoredScope const& stored, size_t record_index, Ref<Name> name, Value const& value);
    Result<void> run_tasks();

    // One value per node, constructed in place as the node is read: m_read
    // of them so far. Each holds the reference its object was made with. The
    // table itself neither initialises nor destroys values: a completed
    // decode drops the references of pairs by walking the pairs, and those of
    // symbols and closures from their lists; the other kinds hold nothing.
    struct FreeValues {
        size_t count;
        void operator()(Value* values) const { std::allocator<Value>().deallocate(values, count); }
    };
    std::unique_ptr<Value[], FreeValues> m_values { nullptr, FreeValues { 0 } };
    uint32_t m_node_count { 0 };
    uint32_t m_read { 0 };
    // The symbol nodes, in node order.
    std::vector<uint32_t> m_symbols;
    // The pairs in node order: made in one block of cells, or one by one
    // where Pair::reserve_cells gives none.
    Pair* m_cells { nullptr };
    std::vector<Pair*> m_pair_list;
    size_t m_pair_count { 0 };
    // In node order.
    std::vector<PendingClosure> m_closures;
    std::vector<PendingExpansion> m_expansions;
    std::vector<StoredScope> m_scopes;
    std::vector<BindingRecord> m_scope_records;
    // Once every node is read, when the table no longer grows.
    std::span<BindingRecord const> records(StoredScope const& stored) const
    {
        return { m_scope_records.data() + stored.first, stored.count };
    }
    std::vector<RefPtr<Scope>> m_scope_memo;
    std::vector<uint8_t> m_scope_progress;
    std::vector<Task> m_tasks;
    bool m_complete { false };

    // Pairs flagged only when the compiled library attaches.
    std::vector<Pair*> m_protected;
    // The attach section as read.
    struct AttachSection {
        bool include_repl { false };
        std::vector<std::array<uint32_t, 3>> closures;
        std::vector<BindingRecord> library_guard;
        std::vector<BindingRecord> stream_guard;
    };
    std::optional<AttachSection> m_attach;

    // Sites are immutable, so all pairs of one line share one site: lines
    // below LINE_TABLE_SIZE by a table per source, others by a map.
    static constexpr uint32_t LINE_TABLE_SIZE = 1u << 16;
    struct SourceSites {
        Ref<os::source::Source> source;
        std::vector<RefPtr<os::source::SourceSite>> by_line;
    };
    RefPtr<os::source::SourceSite> m_empty_site;
    std::vector<SourceSites> m_sources;
    // The slot of the source of the last site read.
    size_t m_last_source { 0 };
    std::unordered_map<uint64_t, Ref<os::source::SourceSite>> m_far_sites;
};

} // namespace vorl::evaluator::startup_image
