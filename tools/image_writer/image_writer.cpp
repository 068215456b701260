// The startup-image writer. Numbering and writing are separate passes: the
// node list doubles as the breadth-first work queue (a value gets its index
// when first met, and its children are met when its turn comes), so no depth
// of data recurses; writing then walks the numbered list once.
#include "image_writer/image_writer.h"
#include "evaluator/global_bindings.h"

#include "value/host_expansion.h"
#include "value/pair.h"
#include "support/utf8.h"
#include "evaluator/program.h"
#include "evaluator/closure.h"
#include "value/primitive.h"
#include "evaluator/scope.h"
#include "evaluator/startup_image.h"
#include "os/source.h"
#include "os/source_site.h"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace vorl::image_writer {

namespace {

using evaluator::startup_image::NodeTag;
using evaluator::startup_image::SiteKind;

// The NAME of exactly (lit prim NAME).
bool is_literal_primitive(Value const& form)
{
    // Every level is tested as a pair before its car or cdr is read. (lit prim join) passes; (lit
    // prim join x) fails because the last cdr is not nil, and (lit prim (a)) because the third
    // element is no symbol.
    if (!form.is_pair() || !form.car().is_symbol("lit"))
        return false;
    Value const& rest = form.cdr();
    if (!rest.is_pair() || !rest.car().is_symbol("prim"))
        return false;
    Value const& last = rest.cdr();
    return last.is_pair() && last.car().is_symbol() && last.cdr().is_nil();
}

// Needs [form] to be a pair, which compilable_body has checked. The list must end in nil after
// exactly [count] operands: with 2, (f a b) passes, (f a) runs out in the loop, and (f a b c) and
// (f a b . c) fail at the last test.
bool has_operands(Value const& form, size_t count)
{
    Value const* tail = &form.cdr();
    for (size_t i = 0; i < count; ++i) {
        if (!tail->is_pair())
            return false;
        tail = &tail->cdr();
    }
    return tail->is_nil();
}

// Serves for one run: the node numbers, scope numbers and output are kept in the members and are
// not reset. The heap must not change while it works, because the tables are keyed by object
// addresses and by views of the symbols' text, and the sorted maps point into the scopes.
class Encoder {
public:
    explicit Encoder(Stamps stamps, evaluator::PreparedAttach const* attach = nullptr)
        : m_stamps(stamps)
        , m_attach(attach)
    {
        if (attach)
            m_protected.insert(attach->protected_pairs.begin(), attach->protected_pairs.end());
    }

    Result<std::vector<uint8_t>> run(Value const& root, std::vector<Binding const*> const& bindings)
    {
        // 1. Number the nodes: the root first, then the bindings in name order.
        intern(root);
        std::vector<std::pair<uint32_t, uint32_t>> records;
        for (auto const* binding : bindings)
            records.emplace_back(intern(Value::symbol(binding->first)), intern(binding->second));
        // The loop goes by index and reads the size anew each time, since visiting a node appends
        // the children not yet numbered. It ends when a visit adds nothing more, so data that
        // refers back to itself ends too.
        for (size_t i = 0; i < m_nodes.size(); ++i)
            visit_children(m_nodes[i]);
        if (m_attach) {
            // Normally reached already, so numbered as without the section.
            size_t numbered = m_nodes.size();
            // Interning these last gives anything not yet reached the highest numbers, so the
            // numbers above are the same with or without the section. The second loop then visits
            // just the nodes added here.
            for (auto const& value : attach_values())
                intern(value);
            for (size_t i = numbered; i < m_nodes.size(); ++i)
                visit_children(m_nodes[i]);
        }
        // intern cuts numbers to 32 bits, so a larger heap would have wrapped by now; this stops
        // it before a byte is written. The highest index that passes is one below UNSET.
        if (m_nodes.size() > std::numeric_limits<uint32_t>::max())
            return Error("startup image has too many nodes");
        TRY(check_closure_cycles());

        // 2. Write.
        m_out.insert(m_out.end(), evaluator::startup_image::MAGIC, evaluator::startup_image::MAGIC + 4);
        // The root was interned into an empty node list, so its number is 0.
        word(0);
        word(uint32_t(records.size()));
        for (auto [name, value] : records) {
            word(name);
            word(value);
        }
        word(uint32_t(m_nodes.size()));
        // Writing must not number anything new. The count is already out, and a node appended by
        // index_of would grow m_nodes under this loop. So whatever write_node looks up must also
        // be interned by visit_children.
        for (auto const& node : m_nodes)
            TRY(write_node(node));
        if (m_attach)
            TRY(write_attach_section());
        return std::move(m_out);
    }

private:
    // A scope's map records, in name order.
    using SortedMap = std::vector<std::pair<Name const*, Value const*>>;

    // Returns the number of [value], appending it to the queue when it is new. Each table is
    // offered the next free number and keeps an older one if it has it. With five nodes, a new
    // symbol is stored as 5, equals next and is appended; one already stored as 2 stays 2 and is
    // not.
    uint32_t intern(Value const& value)
    {
        uint32_t next = uint32_t(m_nodes.size());
        uint32_t* slot = nullptr;
        switch (value.tag()) {
        case Value::Tag::Nil:
            if (m_nil == UNSET)
                m_nil = next;
            slot = &m_nil;
            break;
        case Value::Tag::Symbol:
            // Symbols are matched by text, so separate Name objects with the same text share a
            // node.
            slot = &m_symbols.try_emplace(value.symbol_text(), next).first->second;
            break;
        case Value::Tag::Character:
        case Value::Tag::Stream:
        case Value::Tag::Primitive:
            // The tag goes in the upper 32 bits, so character 1 and stream 1 have different keys.
            slot = &m_immediates.try_emplace(uint64_t(value.tag()) << 32 | value.immediate(), next).first->second;
            break;
        case Value::Tag::Pair:
        case Value::Tag::Closure:
            // Pairs and closures are matched by address, not content. Shared structure stays
            // shared in the image, and two equal lists stay two lists.
            slot = &m_objects.try_emplace(value.object(), next).first->second;
            break;
        }
        if (*slot == next)
            m_nodes.push_back(value);
        return *slot;
    }

    uint32_t index_of(Value const& value)
    {
        // Every value written was interned while numbering.
        return intern(value);
    }

    // An expansion made under another generation is left out of the image. Numbering and writing
    // both ask here; if they decided differently, write_node would refer to nodes that were never
    // numbered.
    value::HostExpansion const* kept_expansion(Pair const& pair) const
    {
        auto const* expansion = pair.expansion();
        if (!expansion || expansion->generation != m_stamps.generation)
            return nullptr;
        return expansion;
    }

    SortedMap const& sorted_map(evaluator::Scope const& scope)
    {
        // Sorting makes the bytes independent of the order in which the scope's map is walked. The
        // result is kept because the same scope is needed when numbering and again when writing,
        // and several closures may share it.
        auto [it, fresh] = m_sorted_maps.try_emplace(&scope);
        if (fresh) {
            for (auto const& [name, value] : scope.map())
                it->second.emplace_back(name.ptr(), &value);
            std::sort(it->second.begin(), it->second.end(),
                [](auto const& a, auto const& b) { return a.first->text() < b.first->text(); });
        }
        return it->second;
    }

    void visit_children(Value const& value)
    {
        if (value.is_pair()) {
            // The pair is fetched before the first intern. [value] refers into m_nodes, which
            // intern may reallocate, so it must not be used after that; the closure branch keeps
            // to the same order.
            Pair const& pair = value.as_pair();
            intern(pair.car());
            intern(pair.cdr());
            if (auto const* expansion = kept_expansion(pair)) {
                intern(expansion->macro);
                intern(expansion->form);
            }
        } else if (value.is_closure()) {
            evaluator::Closure const& closure = value.as_closure();
            intern(closure.params);
            intern(closure.body);
            evaluator::Scope const& scope = *closure.scope;
            for (size_t i = 0; i < 2; ++i) {
                auto const& slot = scope.slot(i);
                if (!slot.is_empty()) {
                    // Scope records name their variables by node number, so each name needs a
                    // symbol node even if no data mentions it.
                    intern(Value::symbol(Ref<Name>(*slot.name)));
                    intern(slot.value);
                }
            }
            for (auto [name, map_value] : sorted_map(scope)) {
                intern(Value::symbol(Ref<Name>(const_cast<Name&>(*name))));
                intern(*map_value);
            }
        }
    }

    // The decoder builds a closure only after the closures its parameters,
    // body and scope values hold directly; a cycle among those never ends.
    Result<void> check_closure_cycles()
    {
        // Depth-first search with its own stack, so long chains of closures do not recurse. If A's
        // scope holds B and B's body is A, A and B are both 1 when A is met again, which is the
        // error. A closure that two others hold is 2 at the second meeting and is passed over.
        std::unordered_map<evaluator::Closure const*, uint8_t> colour; // 1 on the path, 2 finished
        // Lists just the closures held directly. One reached through a pair does not count, so a
        // function whose body list contains the function itself is accepted.
        auto held = [](evaluator::Closure const& closure) {
            std::vector<evaluator::Closure const*> out;
            auto add = [&](Value const& value) {
                if (value.is_closure())
                    out.push_back(&value.as_closure());
            };
            add(closure.params);
            add(closure.body);
            for (size_t i = 0; i < 2; ++i)
                add(closure.scope->slot(i).value);
            for (auto const& [name, value] : closure.scope->map())
                add(value);
            return out;
        };
        struct Visit {
            evaluator::Closure const* closure;
            std::vector<evaluator::Closure const*> next;
            size_t position;
        };
        for (auto const& node : m_nodes) {
            if (!node.is_closure() || colour[&node.as_closure()] != 0)
                continue;
            std::vector<Visit> path;
            colour[&node.as_closure()] = 1;
            path.push_back({ &node.as_closure(), held(node.as_closure()), 0 });
            while (!path.empty()) {
                Visit& top = path.back();
                if (top.position == top.next.size()) {
                    colour[top.closure] = 2;
                    path.pop_back();
                    continue;
                }
                // The position moves on before the push below, so the search resumes at the next
                // closure when this one is done. The push may reallocate path, after which top
                // must not be used.
                auto const* next = top.next[top.position++];
                uint8_t& state = colour[next];
                if (state == 1)
                    return Error("closure holds itself through its parameters, body or scope");
                if (state == 0) {
                    state = 1;
                    path.push_back({ next, held(*next), 0 });
                }
            }
        }
        return {};
    }

    // The library closures by seed position, and the guards' records by name.
    using Records = std::vector<std::pair<Name const*, Value const*>>;
    std::vector<evaluator::library::LibraryClosure const*> attach_closures() const
    {
        std::vector<evaluator::library::LibraryClosure const*> closures;
        for (auto const& [key, closure] : m_attach->snapshot.closures)
            closures.push_back(&closure);
        // The seed order fixes the order of the records whatever order the snapshot yields. A name
        // without a seed gets the index past the last one, sorts to the end and is refused in
        // write_attach_section.
        std::sort(closures.begin(), closures.end(), [](auto const* a, auto const* b) { return seed_index(a->name) < seed_index(b->name); });
        return closures;
    }
    static Records guard_records(evaluator::library::LibraryGuard const& guard)
    {
        Records records;
        for (auto const& [name, value] : guard.expected)
            records.emplace_back(name.ptr(), &value);
        std::sort(records.begin(), records.end(), [](auto const& a, auto const& b) { return a.first->text() < b.first->text(); });
        return records;
    }
    static uint32_t seed_index(std::string_view name)
    {
        auto seeds = evaluator::library::library_seeds();
        return uint32_t(std::find(seeds.begin(), seeds.end(), name) - seeds.begin());
    }
    // Must list every value that write_attach_section looks up, since this is what gets them
    // numbered before writing starts.
    std::vector<Value> attach_values() const
    {
        std::vector<Value> values;
        for (auto const* closure : attach_closures()) {
            values.push_back(closure->list);
            values.push_back(closure->host);
        }
        for (auto const* guard : { &m_attach->snapshot.library_guard, &m_attach->snapshot.stream_guard }) {
            for (auto [name, value] : guard_records(*guard)) {
                values.push_back(Value::symbol(Ref<Name>(const_cast<Name&>(*name))));
                values.push_back(*value);
            }
        }
        return values;
    }

    Result<void> write_attach_section()
    {
        m_out.insert(m_out.end(), evaluator::startup_image::ATTACH_MAGIC, evaluator::startup_image::ATTACH_MAGIC + 4);
        byte(m_attach->include_repl ? 1 : 0);
        auto closures = attach_closures();
        word(uint32_t(closures.size()));
        for (auto const* closure : closures) {
            // Here seed_index has returned the size of the seed list, which is no position in it.
            // The bytes written so far are dropped with the error.
            if (seed_index(closure->name) >= evaluator::library::library_seeds().size())
                return Error("library closure without a seed name: " + std::string(closure->name));
            word(index_of(closure->list));
            word(seed_index(closure->name));
            word(index_of(closure->host));
        }
        for (auto const* guard : { &m_attach->snapshot.library_guard, &m_attach->snapshot.stream_guard }) {
            auto records = guard_records(*guard);
            word(uint32_t(records.size()));
            for (auto [name, value] : records) {
                word(index_of(Value::symbol(Ref<Name>(const_cast<Name&>(*name)))));
                word(index_of(*value));
            }
        }
        return {};
    }

    void byte(uint8_t value) { m_out.push_back(value); }
    // Lowest byte first, whatever the host's byte order: 258 is written as 02 01 00 00.
    void word(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            m_out.push_back(uint8_t(value >> shift));
    }
    // The length counts bytes, not characters: a lone U+00E9 is written as length 2 and the bytes
    // C3 A9. [what] serves only to name the item in an error.
    Result<void> text(std::string_view text, char const* what)
    {
        if (text.size() > std::numeric_limits<uint32_t>::max())
            return Error(std::string(what) + " is too long for a startup image");
        if (auto fault = support::utf8::validate(text))
            return Error(std::string(what) + " is not UTF-8: " + fault->message());
        word(uint32_t(text.size()));
        m_out.insert(m_out.end(), text.begin(), text.end());
        return {};
    }

    Result<void> write_site(Pair const& pair)
    {
        auto const* site = pair.site();
        if (!site) {
            byte(uint8_t(SiteKind::None));
            return {};
        }
        auto const& source = site->source();
        if (!source) {
            // The empty kind has no room for a line, so writing such a site would lose it without
            // a word.
            if (site->line())
                return Error("source site with a line but no source cannot be written");
            byte(uint8_t(SiteKind::Empty));
            return {};
        }
        // The record holds a bare name under the bundled kind, so a file source would read back as
        // a bundled one.
        if (!source->is_bundled())
            return Error("file source site in startup image: " + source->text());
        auto line = site->line().value_or(0);
        if (site->line() && (line == 0 || line > std::numeric_limits<uint32_t>::max()))
            return Error("source site line out of range: " + std::to_string(line));
        byte(uint8_t(SiteKind::Bundled));
        TRY(text(source->text(), "source name"));
        word(uint32_t(line));
        return {};
    }

    Result<void> write_scope(evaluator::Scope const& scope)
    {
        // Scopes get their numbers here, in writing order, and the first has 0. The definition
        // follows the first mention alone; later closures with the same scope write just the
        // number, which keeps the scope shared after decoding.
        auto [it, fresh] = m_scopes.try_emplace(&scope, uint32_t(m_scopes.size()));
        word(it->second);
        if (!fresh)
            return {};
        for (size_t i = 0; i < 2; ++i) {
            auto const& slot = scope.slot(i);
            byte(slot.is_empty() ? 0 : 1);
            if (!slot.is_empty()) {
                word(index_of(Value::symbol(Ref<Name>(*slot.name))));
                word(index_of(slot.value));
            }
        }
        auto const& map = sorted_map(scope);
        word(uint32_t(map.size()));
        for (auto [name, value] : map) {
            word(index_of(Value::symbol(Ref<Name>(const_cast<Name&>(*name)))));
            word(index_of(*value));
        }
        return {};
    }

    Result<void> write_node(Value const& value)
    {
        switch (value.tag()) {
        case Value::Tag::Nil:
            byte(uint8_t(NodeTag::Nil));
            return {};
        case Value::Tag::Symbol:
            byte(uint8_t(NodeTag::Symbol));
            return text(value.symbol_text(), "symbol name");
        case Value::Tag::Character: {
            uint32_t code = value.as_character();
            // The surrogates D800 to DFFF and codes above 10FFFF are not scalar values, so they
            // are refused instead of written.
            if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return Error("character is not a Unicode scalar value: " + std::to_string(code));
            byte(uint8_t(NodeTag::Character));
            word(code);
            return {};
        }
        case Value::Tag::Primitive:
            byte(uint8_t(NodeTag::Primitive));
            byte(uint8_t(value.as_primitive()));
            return {};
        case Value::Tag::Stream:
            // Streams 0 to 2 exist in every process; any other number belongs to a stream opened
            // in this one and would mean nothing to a reader of the image.
            if (value.as_stream() > 2)
                return Error("only the standard streams can be written: stream " + std::to_string(value.as_stream()));
            byte(uint8_t(NodeTag::Stream));
            word(value.as_stream());
            return {};
        case Value::Tag::Pair: {
            Pair const& pair = value.as_pair();
            byte(uint8_t(NodeTag::Pair));
            word(index_of(pair.car()));
            word(index_of(pair.cdr()));
            // Two independent flags share this byte. The second is set for the pairs listed in the
            // prepared attachment, so without one it stays clear.
            byte((pair.is_lasting_library_cell() ? evaluator::startup_image::LIBRARY_CELL : 0)
                | (m_protected.contains(&pair) ? evaluator::startup_image::ATTACH_PROTECTED : 0));
            TRY(write_site(pair));
            auto const* expansion = kept_expansion(pair);
            byte(expansion ? 1 : 0);
            if (expansion) {
                // The stored flag is not enough: the form must also still give an immediate call
                // when the image is written. Validity is a flag of its own, so an expansion of the
                // right generation is written even when it is not valid.
                bool immediate = expansion->immediate && evaluator::immediate_call_from_form(expansion->form);
                byte(pair.expansion_valid() ? 1 : 0);
                byte(immediate ? 1 : 0);
                word(index_of(expansion->macro));
                word(index_of(expansion->form));
            }
            return {};
        }
        case Value::Tag::Closure: {
            evaluator::Closure const& closure = value.as_closure();
            byte(uint8_t(NodeTag::Closure));
            word(index_of(closure.params));
            word(index_of(closure.body));
            TRY(write_scope(*closure.scope));
            // The program itself is not written, just whether the closure has one. It counts if it
            // was made under the library mutation count being stamped and the body has a shape
            // that compilable_body accepts.
            bool compiled = closure.program && closure.program->stamp() == m_stamps.library_mutations
                && compilable_body(closure.body);
            byte(compiled ? 1 : 0);
            return {};
        }
        }
        return Error("unknown value kind");
    }

    static constexpr uint32_t UNSET = std::numeric_limits<uint32_t>::max();

    Stamps m_stamps;
    evaluator::PreparedAttach const* m_attach;
    std::unordered_set<Pair const*> m_protected;
    std::vector<Value> m_nodes;
    uint32_t m_nil { UNSET };
    // The keys are views of the symbols' own text and copy nothing, so the names must live as long
    // as the encoder.
    std::unordered_map<std::string_view, uint32_t> m_symbols;
    std::unordered_map<uint64_t, uint32_t> m_immediates;
    std::unordered_map<void const*, uint32_t> m_objects;
    std::unordered_map<evaluator::Scope const*, uint32_t> m_scopes;
    std::unordered_map<evaluator::Scope const*, SortedMap> m_sorted_maps;
    std::vector<uint8_t> m_out;
};

// The bindings in name order, the last binding of a name winning.
std::vector<Binding const*> in_name_order(std::span<Binding const> bindings)
{
    // Names sort by bytes, so Z comes before a. For x=1, y=2, x=3 the later x replaces the
    // pointer, giving x=3, y=2. The pointers lead into [bindings], which must outlive the result.
    std::map<std::string_view, Binding const*> by_name;
    for (auto const& binding : bindings)
        by_name[binding.first->text()] = &binding;
    std::vector<Binding const*> ordered;
    for (auto const& [name, binding] : by_name)
        ordered.push_back(binding);
    return ordered;
}

} // namespace

// Looks at the shape alone and evaluates nothing. Accepted are vorl-branch with three operands,
// vorl-host-call with two, and a literal primitive with two: ((lit prim join) a b) passes and
// ((lit prim join) a) does not. Any other symbol at the head is refused, even one that names a
// primitive.
bool compilable_body(Value const& body)
{
    if (!body.is_pair())
        return false;
    Value const& head = body.car();
    if (head.is_symbol("vorl-branch"))
        return has_operands(body, 3);
    if (head.is_symbol("vorl-host-call"))
        return has_operands(body, 2);
    if (head.is_symbol())
        return false;
    return is_literal_primitive(head) && has_operands(body, 2);
}

Result<std::vector<uint8_t>> encode(Value const& root, std::span<Binding const> bindings, Stamps stamps)
{
    return Encoder(stamps).run(root, in_name_order(bindings));
}

Result<std::vector<uint8_t>> encode(Value const& root, evaluator::GlobalBindings const& bindings, Stamps stamps)
{
    // The encoder works with pointers to these bindings, so the vector has to stay alive until the
    // call below returns.
    std::vector<Binding> copied;
    copied.reserve(bindings.map().size());
    for (auto const& [name, value] : bindings.map())
        copied.emplace_back(name, value);
    return encode(root, copied, stamps);
}

Result<std::vector<uint8_t>> encode(evaluator::Evaluator const& evaluator, Value const& root,
    evaluator::PreparedAttach const* attach)
{
    std::vector<Binding> copied;
    copied.reserve(evaluator.globals().map().size());
    for (auto const& [name, value] : evaluator.globals().map())
        copied.emplace_back(name, value);
    // The evaluator's current counters are the stamps, so expansions from an older generation are
    // left out, and programs from an older library state are not marked as compiled.
    return Encoder(Stamps { evaluator.generation(), evaluator.library_mutations() }, attach).run(root, in_name_order(copied));
}

Binding bind(std::string_view name, Value value)
{
    return { Name::make(name), std::move(value) };
}

std::vector<Binding> seed_bindings()
{
    return evaluator::seed_bindings();
}

evaluator::Startup decode_heap(std::span<Binding const> bindings, Value const& root)
{
    // Going through the bytes gives the new evaluator a heap of its own that shares no pair or
    // closure with [bindings]. The return type has no room for an error, so callers must pass
    // values that encode accepts.
    auto image = MUST(encode(root, bindings, Stamps {}));
    auto document = MUST(os::source::Document::stdin_document());
    return MUST(evaluator::Evaluator::decode_startup(std::move(document), image));
}

} // namespace vorl::image_writer
