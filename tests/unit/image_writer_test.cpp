// The image writer against the decoder: a heap written and read back is the
// same heap (isomorphic, down to flags, sites, expansions, scopes and
// compiled bodies), and writing the decoded heap again gives the same bytes.
#include "value/host_expansion.h"
#include "value/pair.h"
#include "value/bel_data.h"
#include "evaluator/closure.h"
#include "evaluator/startup_image.h"
#include "os/source_site.h"
#include "image_writer/image_writer.h"

#include <gtest/gtest.h>

#include <unordered_map>

using namespace vorl;
using image_writer::bind;
using image_writer::Binding;

namespace {

// Walks two heaps side by side; they are isomorphic when every object of one
// corresponds to exactly one object of the other with equal atoms and metadata.
class Isomorphism {
public:
    // Uses a work list in place of recursion, so long lists do not use up the stack. The two maps
    // are kept between calls: comparing a root and then the globals with one object also checks
    // that they share the same objects.
    bool same(Value const& a, Value const& b)
    {
        m_work.emplace_back(a, b);
        while (!m_work.empty()) {
            // The pair is moved out before the pop because step adds to m_work, which may move its
            // storage and would leave a reference into it dangling.
            auto [x, y] = std::move(m_work.back());
            m_work.pop_back();
            if (!step(x, y))
                return false;
        }
        return true;
    }

private:
    // Records that a and b belong together, or checks the earlier record. Both directions are
    // needed: if a1 was matched with b1, a later a2 with b1 passes the forward map but finds a1 in
    // the backward one and fails. Sets fresh when a was not seen before, which tells the caller to
    // compare the contents.
    bool correspond(void const* a, void const* b, bool& fresh)
    {
        auto [forward, new_forward] = m_forward.try_emplace(a, b);
        auto [backward, new_backward] = m_backward.try_emplace(b, a);
        fresh = new_forward;
        return forward->second == b && backward->second == a && new_forward == new_backward;
    }

    // Sites are compared by line and source content, not by address, since decoding creates new
    // site objects. Two pairs without a site are equal, and one with and one without are not.
    static bool same_site(Pair const& a, Pair const& b)
    {
        if (!a.has_site() || !b.has_site())
            return a.has_site() == b.has_site();
        auto const& sa = a.site()->source();
        auto const& sb = b.site()->source();
        if (a.site()->line() != b.site()->line() || bool(sa) != bool(sb))
            return false;
        // Both sources are present or both are null here, so testing sa alone is enough before the
        // dereference.
        return !sa || *sa == *sb;
    }

    // Compares names at once and queues the values. A scope can be shared by several closures and
    // can lead back to itself, so it goes through correspond like a pair does.
    bool same_scope(evaluator::Scope const& a, evaluator::Scope const& b)
    {
        bool fresh = false;
        if (!correspond(&a, &b, fresh))
            return false;
        // The contents were compared or queued when this scope was first met.
        if (!fresh)
            return true;
        // Slots are compared by position, so the same names in swapped slots count as a
        // difference.
        for (size_t i = 0; i < 2; ++i) {
            auto const& sa = a.slot(i);
            auto const& sb = b.slot(i);
            if (sa.is_empty() != sb.is_empty())
                return false;
            if (!sa.is_empty()) {
                if (sa.name->text() != sb.name->text())
                    return false;
                m_work.emplace_back(sa.value, sb.value);
            }
        }
        // With equal sizes, finding each name of a in b is enough, and no second pass from b is
        // needed.
        if (a.map().size() != b.map().size())
            return false;
        for (auto const& [name, value] : a.map()) {
            auto const* found = b.find(name->text());
            if (!found)
                return false;
            m_work.emplace_back(value, *found);
        }
        return true;
    }

    // Compares what the two values hold themselves and queues their children for same to take up.
    // A false result ends the whole walk.
    bool step(Value const& a, Value const& b)
    {
        if (a.tag() != b.tag())
            return false;
        // Symbols are compared by text and left out of the address maps, and values without an
        // object by their immediate content. Only what remains has an identity to match.
        if (a.is_symbol())
            return a.symbol_text() == b.symbol_text();
        if (!a.has_object())
            return a.immediate() == b.immediate();
        bool fresh = false;
        if (!correspond(a.object(), b.object(), fresh))
            return false;
        // This is what ends the walk on cyclic heaps: the children of an object are queued only
        // the first time it is met.
        if (!fresh)
            return true;
        if (a.is_closure()) {
            auto const& ca = a.as_closure();
            auto const& cb = b.as_closure();
            // Only the presence of a compiled body is compared here; the round-trip test looks
            // into some decoded programs itself.
            if (bool(ca.program) != bool(cb.program))
                return false;
            m_work.emplace_back(ca.params, cb.params);
            m_work.emplace_back(ca.body, cb.body);
            return same_scope(*ca.scope, *cb.scope);
        }
        auto const& pa = a.as_pair();
        auto const& pb = b.as_pair();
        if (pa.is_library_cell() != pb.is_library_cell() || !same_site(pa, pb))
            return false;
        auto const* ea = pa.expansion();
        auto const* eb = pb.expansion();
        if (bool(ea) != bool(eb))
            return false;
        if (ea) {
            // As with programs, the immediate call is compared only by presence. The macro and the
            // form are values, so they are walked in full.
            if (pa.expansion_valid() != pb.expansion_valid() || ea->immediate.has_value() != eb->immediate.has_value())
                return false;
            m_work.emplace_back(ea->macro, eb->macro);
            m_work.emplace_back(ea->form, eb->form);
        }
        m_work.emplace_back(pa.car(), pb.car());
        m_work.emplace_back(pa.cdr(), pb.cdr());
        return true;
    }

    std::vector<std::pair<Value, Value>> m_work;
    // The keys are object addresses, so both heaps must stay alive while this comparison is in
    // use; a freed address could be given to another object.
    std::unordered_map<void const*, void const*> m_forward;
    std::unordered_map<void const*, void const*> m_backward;
};

Value sym(std::string_view text) { return value::symbol(text); }

// Builds the list (lit prim name), as opposed to the primitive value that Value::primitive makes.
Value lit_prim(std::string_view name) { return Value::list({ sym("lit"), sym("prim"), sym(name) }); }

Ref<os::source::SourceSite> bundled_site(std::string_view name, std::optional<uint64_t> line)
{
    return make_ref<os::source::SourceSite>(line, MUST(os::source::Source::bundled(name)));
}

// A call site (quote X) with its cached expansion ((lit prim cdr) (lit . X)).
Value quote_site(Value const& quote_macro, Value const& x, bool immediate)
{
    // The cdr of (lit . X) is X itself, so the expansion yields X without evaluating it. Site and
    // form hold the same X, a sharing that must survive the round trip.
    Value site = Value::list({ sym("quote"), x });
    Value form = Value::list({ lit_prim("cdr"), Value::pair(sym("lit"), x) });
    auto call = immediate ? evaluator::immediate_call_from_form(form) : std::nullopt;
    site.as_pair().set_expansion(std::make_unique<value::HostExpansion>(value::HostExpansion { quote_macro, form, 0, call }));
    // Only a site with an immediate call is marked valid here, so the flag and the call vary
    // together in the sample heap.
    site.as_pair().set_expansion_valid(immediate);
    return site;
}

Value closure(Value params, Value body, Ref<evaluator::Scope> scope, bool compile)
{
    // The program is compiled before body is moved into the closure; the other order would compile
    // an emptied value. A body that does not compile gives no program, and the check below then
    // reports that the sample lacks the shape it was meant to have.
    auto program = compile ? evaluator::Program::compile(body, 0) : nullptr;
    EXPECT_EQ(bool(program), compile);
    return Value::closure(make_ref<evaluator::Closure>(std::move(params), std::move(body), std::move(scope), program));
}

// A heap with the shapes the images hold: cycles through car and cdr, shared
// scopes, every site kind, expansions with and without immediate calls, and
// closures with and without compiled bodies.
struct Heap {
    // The bindings become the globals of the decoded evaluator, and the root is handed back beside
    // them. Both may reach the same objects.
    Value root;
    std::vector<Binding> bindings;
};

Heap sample_heap()
{
    Heap heap;
    auto x = sym("x");

    // (a b c) whose last cdr is the list again, and whose car is the list.
    Value ring = Value::list({ sym("a"), sym("b"), sym("c") });
    ring.cdr().cdr().as_pair().set_cdr(ring);
    // This replaces the symbol a, so the first pair now points to itself through its car and is
    // also reached from the last cdr.
    ring.as_pair().set_car(ring);

    // Four names are more than a scope's two slots can hold, so the map must be used too. The
    // values cover a character, a stream, a primitive and a cyclic pair.
    auto shared = make_ref<evaluator::Scope>();
    shared->insert(Name::make("k"), Value::character(U'λ'));
    shared->insert(Name::make("s"), Value::stream(2));
    shared->insert(Name::make("m1"), Value::primitive(value::Primitive::xar));
    shared->insert(Name::make("m2"), ring);
    auto empty = make_ref<evaluator::Scope>();

    Value branch = closure(Value::list({ x }),
        Value::list({ sym("vorl-branch"), x, Value::list({ lit_prim("car"), x, x }), Value() }), shared, true);
    Value host_call = closure(Value::pair(sym("f"), sym("args")),
        Value::list({ sym("vorl-host-call"), sym("f"), sym("args") }), shared, true);
    Value templated = closure(Value::list({ x, sym("y") }),
        Value::list({ lit_prim("join"), x, Value::list({ lit_prim("join"), sym("y"), Value() }) }), empty, true);
    // Takes its whole argument list as x. It shares the scope named empty with templated, so the
    // image must keep one scope for both closures.
    Value plain = closure(x, Value::list({ sym("join"), x, x }), empty, false);
    // A closure inside the scope of another.
    auto nested = make_ref<evaluator::Scope>();
    nested->insert(Name::make("inner"), plain);
    Value outer = closure(Value(), sym("inner"), nested, false);

    // The macro contains host_call, which is also bound as a global, so the same closure is
    // reached by two paths.
    Value quote_macro = Value::list({ sym("lit"), sym("static-mac"), host_call });
    Value with_call = quote_site(quote_macro, ring, true);
    Value without_call = quote_site(quote_macro, x, false);

    // Three kinds of site follow: source with line, source without line, and neither. The fourth,
    // a line without a source, is one the writer refuses.
    auto file_less = make_ref<os::source::SourceSite>(std::nullopt, nullptr);
    Value sited = Value::with_source(Value::list({ with_call, without_call }), bundled_site("bel.vorl.md", 12));
    Value no_line = Value::with_source(Value::list({ Value::character('a') }), bundled_site("base.bel", std::nullopt));
    Value empty_site = Value::with_source(Value::list({ sym("z") }), file_less);
    sited.as_pair().mark_library_cell();

    // The round-trip test finds elements by position: sited is second, with with_call as its first
    // element, and no_line is third. Changing this order means changing those paths.
    heap.root = Value::list({ ring, sited, no_line, empty_site, outer });
    heap.bindings = {
        bind("branch", branch), bind("host-call", host_call), bind("template", templated),
        bind("plain", plain), bind("quote", quote_macro), bind("car", Value::primitive(value::Primitive::car)),
        bind("in", Value::stream(0)), bind("nil-valued", Value()), bind("ring", ring),
    };
    return heap;
}

} // namespace

TEST(ImageWriter, RoundTripIsIsomorphicAndByteStable)
{
    Heap heap = sample_heap();
    auto bytes = MUST(image_writer::encode(heap.root, heap.bindings, {}));
    auto startup = MUST(evaluator::Evaluator::decode_startup(MUST(os::source::Document::stdin_document()), bytes));

    // One object serves the root and all bindings, so a decoder that copied something shared
    // between them would fail the comparison.
    Isomorphism isomorphism;
    EXPECT_TRUE(isomorphism.same(heap.root, startup.root));
    auto const& globals = startup.evaluator->globals();
    // The loop below only looks up expected names; the size check catches extra ones.
    EXPECT_EQ(globals.map().size(), heap.bindings.size());
    for (auto const& [name, value] : heap.bindings) {
        auto const* decoded = globals.find(name->text());
        ASSERT_NE(decoded, nullptr) << name->text();
        EXPECT_TRUE(isomorphism.same(value, *decoded)) << name->text();
    }

    // Decoded programs and immediate calls are live, not just flagged.
    auto const& branch = globals.find("branch")->as_closure();
    ASSERT_TRUE(branch.program);
    EXPECT_EQ(branch.program->control().kind, evaluator::ControlForm::Kind::Branch);
    auto const& templated = globals.find("template")->as_closure();
    ASSERT_TRUE(templated.program);
    EXPECT_TRUE(templated.program->control().call->second.nested);
    // From the root, cdr and car reach sited, and its car is with_call, the site built with an
    // immediate call.
    auto const* expansion = startup.root.cdr().car().car().as_pair().expansion();
    ASSERT_NE(expansion, nullptr);
    ASSERT_TRUE(expansion->immediate);
    EXPECT_EQ(expansion->immediate->primitive->text(), "cdr");

    // The first encoding took a list of bindings and this one takes the live evaluator, so equal
    // bytes show that neither object addresses nor the form of the input affect the result.
    EXPECT_EQ(MUST(image_writer::encode(*startup.evaluator, startup.root)), bytes);

    // The comparison itself sees a one-flag difference.
    startup.root.cdr().cdr().car().as_pair().mark_library_cell();
    // A new object is needed because the old one has already matched these two roots and would
    // return true without looking inside. The flag was set on no_line, which has none in the
    // sample heap.
    EXPECT_FALSE(Isomorphism().same(heap.root, startup.root));
}

TEST(ImageWriter, WritesOnlyWhatIsStillValid)
{
    auto x = sym("x");
    Value macro = Value::list({ sym("lit"), sym("static-mac"), x });
    // Both caches are made with count 0 and are complete, so only the counts passed to encode can
    // make the writer drop them.
    Value stale_site = quote_site(macro, x, true);
    Value stale_body = closure(Value(), Value::list({ sym("vorl-branch"), x, x, x }), make_ref<evaluator::Scope>(), true);
    std::vector<Binding> bindings = { bind("site", stale_site), bind("body", stale_body) };

    // At generation 1 and library-mutation count 1 both caches are stale.
    auto startup = MUST(evaluator::Evaluator::decode_startup(MUST(os::source::Document::stdin_document()),
        MUST(image_writer::encode(Value(), bindings, { 1, 1 }))));
    // The cached data is gone, but the site is still a pair and the body still belongs to a
    // closure, so only the caches were left out.
    EXPECT_EQ(startup.evaluator->globals().find("site")->as_pair().expansion(), nullptr);
    EXPECT_FALSE(startup.evaluator->globals().find("body")->as_closure().program);
    // The body's pairs stay library cells as they were.
    EXPECT_TRUE(startup.evaluator->globals().find("body")->as_closure().body.as_pair().is_library_cell());
}

TEST(ImageWriter, RefusesWhatCannotBeReadBack)
{
    auto file_site = make_ref<os::source::SourceSite>(3, os::source::Source::file("/tmp/doc.vorl.md"));
    auto line_only = make_ref<os::source::SourceSite>(3, nullptr);
    auto self_scope = make_ref<evaluator::Scope>();
    // The closure holds its scope and the scope will hold the closure. Unlike cycles through
    // pairs, which sample_heap shows can be written, this one has to be refused.
    Value self = closure(Value(), Value(), self_scope, false);
    // Scopes never change once held; only a test can tie this knot.
    self.as_closure().scope->insert(Name::make("me"), self);

    struct Case {
        char const* name;
        Value root;
        std::string message;
    };
    Case const cases[] = {
        { "file site", Value::with_source(Value::list({ sym("a") }), file_site),
            "file source site in startup image: /tmp/doc.vorl.md" },
        { "line without source", Value::with_source(Value::list({ sym("a") }), line_only),
            "source site with a line but no source cannot be written" },
        { "opened stream", Value::list({ Value::stream(3) }), "only the standard streams can be written: stream 3" },
        { "closure in its own scope", self, "closure holds itself through its parameters, body or scope" },
    };
    for (auto const& test : cases) {
        // There are no bindings, so the error can come only from the root. The full message is
        // compared, which tells each refusal from the others.
        auto result = image_writer::encode(test.root, std::span<Binding const>(), {});
        ASSERT_TRUE(result.is_error()) << test.name;
        EXPECT_EQ(result.error().message, test.message) << test.name;
    }
    self.as_closure().scope->insert(Name::make("me"), Value()); // untie, so it is freed
}

TEST(ImageWriter, SeedHeapDecodes)
{
    auto seed = image_writer::seed_bindings();
    auto startup = image_writer::decode_heap(seed);
    auto const& globals = startup.evaluator->globals();
    // The three names beyond the primitives include t and bootstrap-primitives.
    EXPECT_EQ(globals.map().size(), value::PRIMITIVE_COUNT + 3);
    EXPECT_TRUE(globals.find("t")->is_symbol("t"));
    EXPECT_EQ(globals.find("vorl/codex-turn")->as_primitive(), value::Primitive::vorl_codex_turn);
    // The table is a list of (name . primitive) pairs. It is checked by lookup here and by
    // position below, where index 10, the eleventh entry, must be xar, so a change in the order of
    // the primitives shows up.
    auto entry = value::value_for(sym("xar"), *globals.find("bootstrap-primitives"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->as_primitive(), value::Primitive::xar);
    auto table = MUST(value::proper_list(*globals.find("bootstrap-primitives")));
    ASSERT_EQ(table.size(), value::PRIMITIVE_COUNT);
    EXPECT_TRUE(table[10].car().is_symbol("xar"));
    EXPECT_EQ(table[10].cdr().as_primitive(), value::Primitive::xar);
}
