// The startup-image decoder: hand-made images for every failure and for the
// shapes the format allows (cycles, shared scopes, sites), and damaged copies
// of a writer-made image, which must fail cleanly or decode.
#include "value/host_expansion.h"
#include "value/pair.h"
#include "value/bel_data.h"
#include "evaluator/closure.h"
#include "evaluator/startup_image.h"
#include "os/source_site.h"
#include "image_writer/image_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace vorl;

namespace {

// Little-endian image bytes, written as a test reads them.
struct Bytes {
    // Holds the finished image. Builder chains take a copy of it from a temporary, so the copy
    // outlives the Bytes object it came from.
    std::vector<uint8_t> data;

    // Appends one byte and returns the builder itself, so that a whole image can be written as one
    // chain in file order.
    Bytes& u8(uint8_t value)
    {
        data.push_back(value);
        return *this;
    }
    // Always appends four bytes, lowest first: 0xd800 becomes 00 d8 00 00. Node numbers, counts,
    // characters, streams and line numbers all use this width.
    Bytes& u32(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            data.push_back(uint8_t(value >> shift));
        return *this;
    }
    // Appends bytes with no length in front. A std::string argument keeps its zero bytes, which is
    // how the cases below pad with std::string(15, '\0'); a plain literal would end at its first
    // zero.
    Bytes& raw(std::string_view text)
    {
        data.insert(data.end(), text.begin(), text.end());
        return *this;
    }
    // The length in front counts bytes, not characters, so a one-letter name such as λ is written
    // with length 2. Nothing checks the UTF-8 here, which lets a test write a broken name.
    Bytes& text(std::string_view text) { return u32(uint32_t(text.size())).raw(text); }
    // The magic, root 0 and no bindings, then [count] nodes follow.
    static Bytes header(uint32_t count) { return Bytes().raw("VLS4").u32(0).u32(0).u32(count); }
    // Pair node: car, cdr, no library flag, no site, no expansion.
    Bytes& pair(uint32_t car, uint32_t cdr) { return u8(4).u32(car).u32(cdr).u8(0).u8(0).u8(0); }
    // Tag 1 and the name. For "a" that is 1 + 4 + 1 = 6 bytes.
    Bytes& symbol(std::string_view name) { return u8(1).text(name); }
};

// Passes a decoding error through in the Result, so that a test can unwrap a good image with MUST
// or look at the message of a bad one.
Result<evaluator::Startup> decode(std::vector<uint8_t> const& bytes)
{
    return evaluator::Evaluator::decode_startup(MUST(os::source::Document::stdin_document()), bytes);
}

// Gives the error message, or "decoded" for an image that was accepted. An image that wrongly
// decodes then shows up as an ordinary string mismatch beside the name of its case.
std::string failure(std::vector<uint8_t> const& bytes)
{
    auto result = decode(bytes);
    return result.is_error() ? result.error().message : "decoded";
}

} // namespace

// Decodes three valid images, each adding one thing to the last: a lone nil, a plain pair, and a
// pair followed by an attach section. The sizes are asserted first, so a change to the builders is
// noticed before the decoder is blamed.
TEST(StartupImage, SmallestImagesDecode)
{
    // 17 bytes: no globals, the root nil.
    auto smallest = Bytes::header(1).u8(0).data;
    // Magic, root, binding count and node count take 4 bytes each, which makes 16, and the nil
    // node is its tag alone.
    ASSERT_EQ(smallest.size(), 17u);
    auto startup = MUST(decode(smallest));
    EXPECT_TRUE(startup.root.is_nil());
    EXPECT_TRUE(startup.evaluator->globals().map().empty());
    EXPECT_EQ(startup.evaluator->globals().generation(), 0u);
    EXPECT_EQ(startup.evaluator->generation(), 0u);
    EXPECT_EQ(startup.evaluator->library_mutations(), 0u);
    EXPECT_TRUE(std::holds_alternative<evaluator::CompilerNeverActivated>(startup.evaluator->compiler()));
    EXPECT_TRUE(startup.evaluator->context().document.has_value());

    // 35 bytes: the root is the list (a).
    auto list = Bytes().raw("VLS4").u32(2).u32(0).u32(3).u8(0).symbol("a").pair(1, 0).data;
    // The 16 header bytes, then 1 for nil, 6 for the symbol and 12 for the pair: its tag, two node
    // numbers and three flag bytes.
    ASSERT_EQ(list.size(), 35u);
    startup = MUST(decode(list));
    ASSERT_TRUE(startup.root.is_pair());
    EXPECT_TRUE(startup.root.car().is_symbol("a"));
    EXPECT_TRUE(startup.root.cdr().is_nil());
    // The pair builder ends with three zero bytes, and each must come back as something absent: no
    // library mark, no site, no expansion.
    EXPECT_FALSE(startup.root.as_pair().is_library_cell());
    EXPECT_FALSE(startup.root.as_pair().has_site());
    EXPECT_EQ(startup.root.as_pair().expansion(), nullptr);
    // The image stops after its last node, and without an ATCH section there is no prepared data
    // at all, rather than an empty one.
    EXPECT_FALSE(startup.prepared);

    // Flag 2 leaves the pair to the attach section, which lists it.
    auto sectioned = Bytes().raw("VLS4").u32(1).u32(0).u32(2).u8(0).u8(4).u32(0).u32(0).u8(2).u8(0).u8(0)
                         .raw("ATCH").u8(1).u32(0).u32(0).u32(0).data;
    // The byte after ATCH is the include_repl flag, and the three words after that are zero. Node
    // 1 is not named in the section's bytes, so its place in protected_pairs comes from the 2 in
    // its own library flag.
    startup = MUST(decode(sectioned));
    ASSERT_TRUE(startup.root.is_pair());
    EXPECT_FALSE(startup.root.as_pair().is_library_cell());
    ASSERT_TRUE(startup.prepared);
    EXPECT_TRUE(startup.prepared->include_repl);
    // Compares addresses: the list must hold the very pair that is the root, not an equal copy.
    EXPECT_EQ(startup.prepared->protected_pairs, std::vector<Pair*> { &startup.root.as_pair() });
}

// Each image is well formed up to the one place under test, since the decoder reports the first
// problem it meets. The messages are compared in full, so rewording one in the decoder means
// changing it here too.
TEST(StartupImage, EveryFailureHasItsMessage)
{
    // Node 0 nil, node 1 a closure of nil and nil on [scope]; the scope
    // definition and the compile flag follow.
    auto closure_on_scope = [](uint32_t scope, uint32_t count = 2) {
        // A closure node is tag 5, parameters, body and scope number. The first closure to use a
        // scope must be followed by its definition: two slots, each a presence byte with a name
        // and a value node after it if the byte is 1, then a count of further bindings and those
        // bindings. The compile flag comes last. Each case appends these parts itself, so it can
        // break any of them.
        return Bytes::header(count).u8(0).u8(5).u32(0).u32(0).u32(scope);
    };
    struct Case {
        char const* name;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    // Counts are checked against the bytes left before the items are read. A binding is two node
    // numbers, 8 bytes, so two bindings with 15 bytes left are truncated, while with 16 they pass
    // and the missing node count is reported instead. A node takes at least one byte, so a count
    // of 3 with 2 bytes left fails at once. Node numbers may point forward, so one past the end is
    // reported as a missing node and not as truncation.
    Case const cases[] = {
        { "three bytes", Bytes().raw("VLS").data, "truncated startup image" },
        { "wrong magic", Bytes().raw("VLS3").u32(0).data, "bad startup image magic" },
        { "magic alone", Bytes().raw("VLS4").data, "truncated startup image" },
        { "bindings cut short", Bytes().raw("VLS4").u32(0).u32(2).raw(std::string(15, '\0')).data,
            "truncated startup bindings" },
        { "bindings then no node count", Bytes().raw("VLS4").u32(0).u32(2).raw(std::string(16, '\0')).data,
            "truncated startup image" },
        { "node count past the end", Bytes::header(3).u8(0).u8(0).data, "truncated startup nodes" },
        { "node cut short", Bytes::header(1).u8(4).u32(0).data, "truncated startup image" },
        { "symbol past the end", Bytes::header(1).u8(1).u32(9).raw("ab").data, "truncated startup image" },
        { "bad UTF-8 name", Bytes::header(1).u8(1).text("a\xff").data, "invalid utf-8 sequence of 1 bytes from index 1" },
        { "incomplete UTF-8 name", Bytes::header(1).u8(1).text("\xe2\x82").data, "incomplete utf-8 byte sequence from index 0" },
        { "surrogate", Bytes::header(1).u8(2).u32(0xd800).data, "bad character" },
        { "past Unicode", Bytes::header(1).u8(2).u32(0x110000).data, "bad character" },
        { "primitive 26", Bytes::header(1).u8(3).u8(26).data, "bad primitive" },
        { "site kind 3", Bytes::header(1).u8(4).u32(0).u32(0).u8(0).u8(3).u8(0).data, "bad startup source location" },
        { "unknown source", Bytes::header(1).u8(4).u32(0).u32(0).u8(0).u8(2).text("nope.md").u32(1).u8(0).data,
            "unknown bundled source: nope.md" },
        { "stream 3", Bytes::header(1).u8(6).u32(3).data, "bad startup stream" },
        { "tag 7", Bytes::header(1).u8(7).data, "bad startup image tag" },
        { "scope not yet defined", closure_on_scope(1).u8(0).data, "missing startup scope" },
        { "scope map past the end", closure_on_scope(0).u8(0).u8(0).u32(2).raw(std::string(15, '\0')).data,
            "truncated startup bindings" },
        { "byte after the nodes", Bytes::header(1).u8(0).u8(0).data, "unused startup image data" },
        { "car past the nodes", Bytes::header(1).pair(1, 0).data, "missing startup image node" },
        { "root past the nodes", Bytes().raw("VLS4").u32(1).u32(0).u32(1).u8(0).data, "missing startup image node" },
        { "binding named by a character", Bytes().raw("VLS4").u32(0).u32(1).u32(1).u32(0).u32(2).u8(0).u8(2).u32('a').data,
            "bad binding" },
        { "binding value past the nodes", Bytes().raw("VLS4").u32(0).u32(1).u32(0).u32(1).u32(1).symbol("a").data,
            "missing startup image node" },
        { "scope binding named by nil", closure_on_scope(0, 3).u8(1).u32(0).u32(0).u8(0).u32(0).u8(0).pair(1, 0).data,
            "bad binding" },
        { "compile flag on a symbol body", closure_on_scope(0).u8(0).u8(0).u32(0).u8(1).data,
            "bad startup compiled body" },
        // A pair whose expansion (node 0, nil) is no call of a literal primitive.
        { "immediate flag on nil", Bytes::header(1).u8(4).u32(0).u32(0).u8(0).u8(0).u8(1).u8(1).u8(1).u32(0).u32(0).data,
            "bad startup immediate call" },
        { "attach section cut short", Bytes::header(1).u8(0).raw("ATCH").u8(0).u32(1).u32(0).data, "truncated startup image" },
        { "attach guard past the end", Bytes::header(1).u8(0).raw("ATCH").u8(0).u32(0).u32(1).u32(0).data,
            "truncated startup bindings" },
        { "attach closure on nil", Bytes::header(1).u8(0).raw("ATCH").u8(0).u32(1).u32(0).u32(0).u32(0).u32(0).u32(0).data,
            "bad startup attach data" },
        { "attach guard value past the nodes", Bytes::header(2).u8(0).symbol("a").raw("ATCH").u8(0).u32(0).u32(1).u32(1).u32(2).u32(0).data,
            "missing startup image node" },
        { "byte after the attach section", Bytes::header(1).u8(0).raw("ATCH").u8(0).u32(0).u32(0).u32(0).u8(0).data,
            "unused startup image data" },
        // Closure 1's scope holds closure 1 itself.
        { "closure in its own scope", Bytes().raw("VLS4").u32(1).u32(0).u32(3).u8(0).u8(5).u32(0).u32(0).u32(0)
            .u8(1).u32(2).u32(1).u8(0).u32(0).u8(0).symbol("f").data,
            "cyclic startup closure" },
    };
    for (auto const& test : cases)
        EXPECT_EQ(failure(test.bytes), test.message) << test.name;
}

// Nodes refer to each other by number in both directions, so one image can hold a cycle, a scope
// used twice and a list whose cells come after its root. The checks are on identity, because equal
// copies would print the same.
TEST(StartupImage, RebuildsSharingCyclesAndSites)
{
    // 0 nil; 1 pair whose car is itself; 2 and 3 closures on scope 0, which
    // binds x in slot 1 only; 4 symbol x; 5 pair with a bundled site at line 0;
    // 6 pair with an empty site; 7 the root (1 2 3 5 6) built from 8 to 11.
    auto bytes = Bytes().raw("VLS4").u32(7).u32(0).u32(12)
                     .u8(0)
                     .pair(1, 0)
                     .u8(5).u32(0).u32(0).u32(0).u8(0).u8(1).u32(4).u32(4).u32(0).u8(0)
                     .u8(5).u32(0).u32(0).u32(0).u8(0)
                     .symbol("x")
                     .u8(4).u32(4).u32(0).u8(1).u8(2).text("bel.vorl.md").u32(0).u8(0)
                     .u8(4).u32(4).u32(0).u8(0).u8(1).u8(0)
                     .pair(1, 8).pair(2, 9).pair(3, 10).pair(5, 11).pair(6, 0)
                     .data;
    // Only closure 2 carries the definition of scope 0. Closure 3 names the same scope and goes
    // straight to its compile flag; a second definition there would be read as the bytes that
    // follow.
    auto startup = MUST(decode(bytes));
    auto items = MUST(value::proper_list(startup.root));
    ASSERT_EQ(items.size(), 5u);

    // Compared by object, since a structural comparison or a printout of this pair would have no
    // end.
    EXPECT_EQ(items[0].car().object(), items[0].object());

    auto& first = items[1].as_closure();
    auto& second = items[2].as_closure();
    EXPECT_NE(&first, &second);
    // Two distinct closures must still hold one scope object, so that a change made through one is
    // seen through the other.
    EXPECT_EQ(first.scope.ptr(), second.scope.ptr());
    // Slot 0 was written as absent and slot 1 as present. The gap must stay, so a binding may not
    // be moved down to the first free slot.
    EXPECT_TRUE(first.scope->slot(0).is_empty());
    EXPECT_EQ(first.scope->slot(1).name->text(), "x");
    EXPECT_TRUE(first.scope->slot(1).value.is_symbol("x"));
    // One name storage per symbol node.
    EXPECT_EQ(first.scope->slot(1).name.ptr(), &first.scope->slot(1).value.as_name());

    auto& sited = items[3].as_pair();
    EXPECT_TRUE(sited.is_library_cell());
    ASSERT_TRUE(sited.has_site());
    EXPECT_FALSE(sited.site()->line().has_value());
    ASSERT_TRUE(sited.site()->source());
    EXPECT_EQ(sited.site()->source()->text(), "bel.vorl.md");
    EXPECT_TRUE(sited.site()->source()->is_bundled());

    // Site kind 1 has no source or line after it. The pair still has a site, which differs from
    // kind 0, where has_site() is false.
    auto& empty_site = items[4].as_pair();
    ASSERT_TRUE(empty_site.has_site());
    EXPECT_FALSE(empty_site.site()->line().has_value());
    EXPECT_FALSE(empty_site.site()->source());
}

TEST(StartupImage, PairsOfOneLineShareOneSite)
{
    // 0 nil; 1 a symbol with a non-ASCII name; 2 to 9 pairs of it on sites,
    // in turn: a new source, a new and then a known line of a known source,
    // a line far beyond the line table twice, a second source, and the first
    // source again; the root, node 10, lists 2 to 9.
    struct Site {
        char const* source;
        uint32_t line;
    };
    Site const sites[] = { { "bel.vorl.md", 3 }, { "bel.vorl.md", 5 }, { "bel.vorl.md", 5 }, { "bel.vorl.md", 3 },
        { "bel.vorl.md", 70000 }, { "bel.vorl.md", 70000 }, { "base.bel", 5 }, { "bel.vorl.md", 5 } };
    // There are 18 nodes: nil, the symbol, eight pairs with sites and eight list cells.
    Bytes bytes = Bytes().raw("VLS4").u32(10).u32(0).u32(18).u8(0).symbol("\xce\xbb");
    for (auto site : sites)
        bytes.u8(4).u32(1).u32(0).u8(0).u8(2).text(site.source).u32(site.line).u8(0);
    // The cell for item n is node n + 8, so its cdr is node n + 9: node 10 holds item 2 and
    // continues at node 11. Item 9 sits in node 17 and ends the list with nil.
    for (uint32_t item = 2; item <= 9; ++item)
        bytes.pair(item, item == 9 ? 0 : item + 9);
    auto startup = MUST(decode(bytes.data));
    auto items = MUST(value::proper_list(startup.root));
    ASSERT_EQ(items.size(), 8u);
    for (size_t item = 0; item < items.size(); ++item) {
        auto const* site = items[item].as_pair().site();
        ASSERT_TRUE(site && site->source()) << item;
        EXPECT_EQ(site->source()->text(), sites[item].source) << item;
        EXPECT_EQ(site->line(), std::optional<uint64_t>(sites[item].line)) << item;
        EXPECT_TRUE(items[item].car().is_symbol("\xce\xbb")) << item;
        for (size_t other = 0; other < item; ++other) {
            bool same_line = std::string_view(sites[item].source) == sites[other].source && sites[item].line == sites[other].line;
            // Both sides are booleans, so sharing too much fails just as sharing too little does.
            EXPECT_EQ(items[other].as_pair().site() == site, same_line) << item << " and " << other;
            bool same_source = std::string_view(sites[item].source) == sites[other].source;
            // Sources are shared more widely than sites: items 0 and 1 are on different lines, yet
            // must point to one source object.
            EXPECT_EQ(items[other].as_pair().site()->source() == site->source(), same_source) << item << " and " << other;
        }
    }
}

// A decoder that entered each closure's body by a recursive call would need 100,000 nested frames
// for this image and could run out of stack.
TEST(StartupImage, ClosureChainsDoNotRecurse)
{
    // Closure k holds closure k+1 as its body, 100,000 deep.
    constexpr uint32_t depth = 100000;
    // Scope 0, empty, is defined by the first closure.
    Bytes bytes = Bytes().raw("VLS4").u32(1).u32(0).u32(depth + 2).u8(0);
    // Every body is a forward reference, so no closure can be completed when it is first read.
    // Number depth + 1, the body of the last closure, is the nil written after the loop.
    for (uint32_t k = 1; k <= depth; ++k) {
        bytes.u8(5).u32(0).u32(k + 1).u32(0);
        // The scope is defined once, as two absent slots and no further bindings. Later closures
        // only name it.
        if (k == 1)
            bytes.u8(0).u8(0).u32(0);
        bytes.u8(0);
    }
    bytes.u8(0);
    auto startup = MUST(decode(bytes.data));
    Value const* value = &startup.root;
    uint32_t seen = 0;
    // Walks by pointer in a loop, so the check itself does not recurse either.
    while (value->is_closure()) {
        ++seen;
        value = &value->as_closure().body;
    }
    EXPECT_EQ(seen, depth);
}

// Builds one rich image, then damages it in two ways. A shortened image must always be an error,
// while a changed byte may still give a valid image, so there the main demand is that decoding
// returns at all.
TEST(StartupImage, DamagedImagesFailCleanly)
{
    // A writer-made image with every node kind, a scope, sites, an expansion
    // with an immediate call and a compiled body.
    using image_writer::bind;
    auto x = value::symbol("x");
    auto scope = make_ref<evaluator::Scope>();
    // The stream node of the image comes from this binding alone, so it also depends on the scope
    // being written.
    scope->insert(Name::make("y"), Value::stream(1));
    auto lit_prim_cdr = Value::list({ value::symbol("lit"), value::symbol("prim"), value::symbol("cdr") });
    auto body = Value::list({ lit_prim_cdr, x, x });
    auto program = evaluator::Program::compile(body, 0);
    auto closure = Value::closure(make_ref<evaluator::Closure>(Value::list({ x }), body, scope, program));
    auto call = Value::list({ value::symbol("quote"), x });
    auto expansion = Value::list({ lit_prim_cdr, Value::pair(value::symbol("lit"), x) });
    // The immediate call is derived from the same expansion form that is stored beside it, a call
    // of the literal primitive cdr on a literal x, so the two agree.
    call.as_pair().set_expansion(std::make_unique<value::HostExpansion>(
        value::HostExpansion { closure, expansion, 0, evaluator::immediate_call_from_form(expansion) }));
    call.as_pair().set_expansion_valid(true);
    // The only character node, and one outside ASCII. The site has both a line and a bundled
    // source.
    auto sited = Value::with_source(Value::list({ Value::character(U'é') }),
        make_ref<os::source::SourceSite>(7, MUST(os::source::Source::bundled("base.bel"))));
    std::vector<image_writer::Binding> bindings = {
        bind("f", closure), bind("q", call), bind("s", sited), bind("p", Value::primitive(value::Primitive::car)),
    };
    // The root list holds the same pairs that q and s are bound to, so the image has shared nodes
    // as well as nested ones.
    auto image = MUST(image_writer::encode(Value::list({ call, sited }), bindings, {}));
    // The undamaged image must decode first; otherwise the loops below could pass for an image
    // that was never valid.
    ASSERT_FALSE(decode(image).is_error());

    // Covers every proper prefix, from the empty image to one that lacks just its last byte.
    for (size_t length = 0; length < image.size(); ++length) {
        std::vector<uint8_t> cut(image.begin(), image.begin() + long(length));
        EXPECT_TRUE(decode(cut).is_error()) << "cut at " << length;
    }
    for (size_t position = 0; position < image.size(); ++position) {
        // The masks flip a single low, middle or high bit, or the whole byte. A tag 4 thus becomes
        // 5, 6, 0x14, 0x84 and 0xfb in turn, which covers both other valid tags and unknown ones.
        for (uint8_t mask : { 0x01, 0x02, 0x10, 0x80, 0xff }) {
            auto flipped = image;
            flipped[position] ^= mask;
            auto result = decode(flipped);
            if (!result.is_error())
                continue;
            EXPECT_FALSE(result.error().message.empty());
        }
    }
}
