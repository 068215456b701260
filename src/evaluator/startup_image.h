// The startup image: a compact byte serialisation of an evaluated heap (the
// global bindings, one root value and everything reachable from them, with
// the per-pair metadata and the compile marks of host closures). Decoding an
// image is the only way to make an evaluator; the writer lives in tools/.
//
// Layout, all integers u32 little-endian unless marked u8:
//   "VLS4" root bindings(count, (name value)*) node-count node*
// Nodes: 0 nil; 1 symbol (length, UTF-8 bytes); 2 character (code point);
// 3 primitive (u8 id); 4 pair (car, cdr, u8 library flag, u8 site kind with
// its fields, u8 expansion present [u8 valid, u8 immediate, macro,
// expansion]); 5 host closure (params, body, scope reference, u8 compile);
// 6 stream (0, 1 or 2). Site kinds: 0 none; 1 a site without line or source;
// 2 built-in source name (length, bytes) and line (0 = no line). A scope
// reference k names scope k; k equal to the number of scopes so far defines
// it inline: u8 slot-0 present [name value], u8 slot-1 present [name value],
// map count and (name value) records.
#pragma once

#include "value/value.h"
#include "support/result.h"
#include "evaluator/evaluator.h"
#include "evaluator/scope.h"
#include "os/source.h"
#include "os/source_site.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorl::evaluator::startup_image {

inline constexpr char MAGIC[4] = { 'V', 'L', 'S', '4' };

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

// One scope as stored: its present slots first, then its map records.
struct StoredScope {
    bool has_slot[2] { false, false };
    std::vector<BindingRecord> records;
};

// One image node. Atoms and pairs hold their finished value from the moment
// they are read; a closure's value is its memo, filled once decoded.
struct Node {
    enum class Kind : uint8_t {
        Atom,
        Pair,
        Closure,
    };
    enum class Progress : uint8_t {
        Fresh,
        Decoding,
        Done,
    };

    Kind kind { Kind::Atom };
    Progress progress { Progress::Fresh };
    // Pair: an expansion is present, its valid flag, its immediate flag.
    bool has_expansion { false };
    bool expansion_valid { false };
    bool immediate { false };
    // Closure: the compile flag.
    bool compile { false };
    // Pair: car, cdr, macro, expansion. Closure: params, body, scope.
    uint32_t fields[4] { 0, 0, 0, 0 };
    Value value;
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

    Result<uint8_t> byte();
    Result<uint32_t> word();
    // A u32 length and that many bytes of UTF-8.
    Result<std::string_view> text();
    // A count of (name, value) records: "truncated startup bindings" when
    // they cannot fit in what is left.
    Result<std::vector<BindingRecord>> bindings();

private:
    uint8_t const* m_position;
    size_t m_remaining;
};

// Rebuilds the heap of one image: nodes and stored scopes as read, with one
// memo per scope. Closures are decoded with an explicit stack, so neither the
// depth of data nor closures nested through scopes recurse on the C++ stack.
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
        if (index < m_nodes.size()) {
            Node& node = m_nodes[index];
            if (node.kind != Node::Kind::Closure || node.progress == Node::Progress::Done)
                return node.value;
        }
        return value_slow(index);
    }

    // A global binding: the name node must be a symbol ("bad binding").
    Result<std::pair<Ref<Name>, Value>> binding(BindingRecord record);

    // Stores car and cdr into every pair.
    Result<void> link_pairs();
    // Compiles flagged closure bodies and installs cached expansions.
    Result<void> attach_compiled();

private:
    struct Task;

    Decoder() = default;

    Result<Value> value_slow(uint32_t index);
    Result<void> read_node(Input& input);
    Result<Ref<os::source::SourceSite>> read_site(Input& input, SiteKind kind);
    Result<uint32_t> read_scope_reference(Input& input);

    // The value of node [index] when ready; otherwise pushes a task for it
    // and answers null.
    Result<Value const*> ready(uint32_t index);
    Result<Scope*> ready_scope(uint32_t index);
    Result<void> run_tasks();

    std::vector<Node> m_nodes;
    std::vector<StoredScope> m_scopes;
    std::vector<RefPtr<Scope>> m_scope_memo;
    std::vector<uint8_t> m_scope_progress;
    std::vector<Task> m_tasks;
    bool m_complete { false };

    // Sites are immutable, so all pairs of one line share one site.
    RefPtr<os::source::SourceSite> m_empty_site;
    std::vector<Ref<os::source::Source>> m_sources;
    std::unordered_map<uint64_t, Ref<os::source::SourceSite>> m_sites;
};

} // namespace vorl::evaluator::startup_image
