// Evaluator: the whole state of one interpreter: what a startup image
// restores, every cache the fast paths consult, and the three counters that
// keep those caches honest.
//
// The counters only ever grow by one and are never reset: the bindings
// generation (in globals) rises on every insert into the global table; the
// evaluator generation rises on every xar, xdr and vorl-bind; the
// library-mutation count rises when xar or xdr changes a pair flagged as
// library data. Caches keep a stamp and take the general path when it differs.
//
// Only the startup-image decoder makes evaluators (tests may use
// create_empty() in its place). The state is private: the counters move only
// through the operations that stand for what raises them, and the compiled
// library's state is replaced whole by its activation.
#pragma once

#include "value/name.h"
#include "value/value.h"
#include "support/ref_counted.h"
#include "support/result.h"
#include "evaluator/bel_stack_guard.h"
#include "evaluator/global_bindings.h"
#include "evaluator/library.h"
#include "evaluator/scope.h"
#include "evaluator/stack_index.h"
#include "evaluator/stamp.h"
#include "os/codex_adapter.h"
#include "os/source.h"
#include "os/streams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vorl::machine {
struct Step;
}

namespace vorl::evaluator {

// Whether the compiled library is attached, and at which counter values.
struct CompilerNeverActivated {
};
struct CompilerInactive {
    // Evaluator generation at the last activation attempt.
    uint64_t attempt_generation { 0 };
};
struct CompilerActive {
    NativeStamp stamp;
    uint64_t attempt_generation { 0 };
};
using CompilerState = std::variant<CompilerNeverActivated, CompilerInactive, CompilerActive>;

struct Startup;

// The operations that layers above the evaluator serve: running the source a
// load resolved to (the document layer), the operations of the primitive
// vorl/repl-host (the REPL layer) and the plan of a top-level form (the plan
// compiler). A program installs them once, before it makes evaluators
// (cli::install_hooks), the way a Lua host opens its libraries; an evaluator
// made without them refuses those two primitives and plans nothing.
struct Hooks {
    Result<std::optional<Value>> (*run_source)(Evaluator& evaluator, Ref<os::source::Source> source) { nullptr };
    Result<Value> (*repl_host)(Evaluator& evaluator, std::span<Value const> arguments) { nullptr };
    std::optional<Value> (*plan)(Evaluator& evaluator, Value form) { nullptr };
};

// Sets the hooks of every evaluator made from now on.
void install_hooks(Hooks hooks);

class Evaluator {
public:
    // Decodes the startup image [image] into a fresh evaluator owning
    // [document], with the image's root value; fails on the first malformed
    // part of the image. Defined with the decoder, evaluator/startup_image.cpp.
    static Result<Startup> decode_startup(os::source::Document document, std::span<uint8_t const> image);

    // An evaluator with empty state: for the startup-image decoder, and for
    // tests that build their globals by hand. Nothing else makes evaluators.
    static std::unique_ptr<Evaluator> create_empty();

    ~Evaluator();
    Evaluator(Evaluator const&) = delete;
    Evaluator& operator=(Evaluator const&) = delete;

    // The value of a symbol as the host machine sees it: the scope's slots and
    // map, then the global-symbol cache, then the global table. Fails with
    // "unbound symbol: {}".
    Result<Value> lookup_symbol(Scope const& scope, Name const& name);
    // The same without the error: null when unbound. The pointer stays valid
    // until the next lookup or global insert.
    Value const* find_symbol(Scope const& scope, Name const& name)
    {
        if (auto const* value = scope.find(name))
            return value;
        return m_globals.lookup(name);
    }
    // find_symbol through Scope::find_hinted.
    [[gnu::always_inline]] Value const* find_symbol(Scope const& scope, Name const& name, uint64_t bits, uint32_t& hint)
    {
        if (auto const* value = scope.find_hinted(name, bits, hint))
            return value;
        return m_globals.lookup(name);
    }
    // The same, a global found through the cell [site] remembers.
    [[gnu::always_inline]] Value const* find_symbol(Scope const& scope, Name const& name, uint64_t bits, uint32_t& hint, GlobalSite& site)
    {
        if (auto const* value = scope.find_hinted(name, bits, hint))
            return value;
        return m_globals.lookup(name, site);
    }

    // Counter bookkeeping of the mutating primitives: a store into [pair]
    // by xar or xdr (after the store), and a global binding by vorl-bind.
    void note_pair_store(Pair const& pair);
    void bind_global(Ref<Name> name, Value value);

    // Runs the host machine from [step] in [scope] until a value returns
    // with no frame left, or a step fails (machine/machine.cpp). Every
    // caller passes depth 0, so each entry counts its depth afresh.
    Result<Value> run_step(machine::Step step, Ref<Scope> scope, uint64_t depth = 0);

    // The value bootstrap-primitives associates with [designator]: normally
    // a primitive, else a host expander. Symbols are cached per evaluator
    // generation.
    std::optional<Value> resolve_primitive(Value const& designator);
    std::optional<Value> resolve_primitive(Name const& name);

    // Evaluates [form] on the host machine in a new empty scope.
    Result<Value> runtime_form(Value form);
    // Applies the global [name] to [arguments] on the host machine; fails
    // with "missing runtime function: {}" when it is not bound.
    Result<Value> runtime_call(std::string_view name, std::vector<Value> arguments);
    // Applies [function] to [arguments] on the host machine in a new empty
    // scope.
    Result<Value> apply(Value const& function, std::vector<Value> arguments);
    // [value] printed by the Bel printer (vorl/print-text).
    Result<std::string> format_value(Value value);
    // The text a user sees for the Bel error value [value]; never fails.
    std::string error_text(Value value);

    // Evaluates a top-level form: by its plan when the plan compiler gives
    // it one and the plan runs to a value, else with the Bel-level evaluator
    // bound to bootstrap-evaluator, whose failures read "Bel evaluator: {}".
    Result<Value> evaluate_bel(Value form);
    // The plan of the pair [form] from the plan cache or the plan hook,
    // while the compiled library is active and globe's forms is the
    // library's; none otherwise or when it has no plan.
    std::optional<Value> plan_for(Value const& form);
    // The last form offered to the plan hook with its plan, or none when it
    // has none, valid for one evaluator generation.
    struct PlanCache {
        Value form;
        std::optional<Value> plan;
        uint64_t generation { 0 };
    };
    std::optional<PlanCache> const& plan_cache() const { return m_plan_cache; }
    // What the plan compiler derives from the library and keeps between
    // forms; opaque here.
    std::shared_ptr<void>& plan_state() { return m_plan_state; }
    // Bel = of two values (structural equality when = is unbound).
    Result<bool> values_equal(Value a, Value b);
    // Whether the Bel reader vorl/reader-form is bound.
    bool has_bel_reader() const;
    // Whether the value of [form] is shown, by the Bel policy document-output-p.
    Result<bool> document_output(Value form);
    // The entry (NAME . VALUE) of the symbol [name] in [environment] when that
    // is the current value of globe, by a hashed index of that list, rebuilt
    // after a store into a pair of its spine or into an entry's car (the
    // pairs it watches); none when it cannot answer.
    std::optional<Value> public_cell(Value const& name, Value const& environment);
    // A store went into the watched field of a pair: drops the indexes that
    // read it (the public cells; the Bel stack index is the caller's).
    void note_watched_store() { m_public_cells.reset(); }
    // The source the running code belongs to: the current source, else the
    // innermost source of the document stack.
    RefPtr<os::source::Source> source() const;
    // Runs [operation] with [source] pushed on the document stack and current,
    // and puts both back afterwards, whatever the operation answers.
    Result<Value> in_document(Ref<os::source::Source> source, std::function<Result<Value>(Evaluator&)> const& operation);

    // The counters. The evaluator generation and the library-mutation count
    // move only through note_pair_store and bind_global; the bindings
    // generation moves with every insert into globals().
    uint64_t generation() const { return m_generation; }
    uint64_t library_mutations() const { return m_library_mutations; }
    // The stamp a fast path made now carries; it still holds while neither
    // the library-mutation count nor the bindings generation has moved.
    NativeStamp native_stamp() const { return { m_library_mutations, m_globals.generation() }; }
    bool still_holds(NativeStamp stamp) const { return stamp == native_stamp(); }

    GlobalBindings& globals() { return m_globals; }
    GlobalBindings const& globals() const { return m_globals; }

    // The compiled library: whether it is attached and at which stamp, the
    // literal vector its entries read, and the library snapshot taken by the
    // last successful activation (empty before).
    CompilerState const& compiler() const { return m_compiler; }
    void set_compiler(CompilerState state) { m_compiler = state; }
    // Whether the compiled library is active and its stamp still holds.
    bool compiler_active() const;
    // Whether nothing made the compiler state stale since the last attempt,
    // or it is active with its stamp still holding.
    bool compiler_current() const;
    std::vector<Value> const& literals() const { return m_literals; }
    void set_literals(std::vector<Value> literals) { m_literals = std::move(literals); }
    library::Library& library() { return m_library; }
    void set_library(library::Library library) { m_library = std::move(library); }

    // What running documents keeps on the evaluator.
    struct DocumentContext {
        // The document root and the stack of sources being run; absent only
        // in evaluators that tests make by hand.
        std::optional<os::source::Document> document;
        RefPtr<os::source::Source> current_source;
        // "code" or "example" while the host operation evaluate runs.
        std::optional<std::string> block_kind;
        // Values that loads queued while a form was evaluated.
        std::vector<Value> loaded_outputs;
    };
    DocumentContext& context() { return m_context; }
    DocumentContext const& context() const { return m_context; }

    // Bel's numbered streams; 0, 1 and 2 are the standard streams.
    os::streams::Streams& streams() { return m_streams; }
    // The Codex adapter child, started by the first turn.
    std::optional<os::codex_adapter::CodexAdapter>& codex() { return m_codex; }
    // What the layers above serve, taken from install_hooks when the
    // evaluator is made.
    Hooks const& hooks() const { return m_hooks; }
    void set_hooks(Hooks hooks) { m_hooks = hooks; }
    // What the host knows of the Bel-level evaluator's stack it last saw.
    StackIndex& stack_index() { return m_stack_index; }
    // The bound on that stack's depth.
    BelStackGuard& bel_stack_guard() { return m_bel_stack_guard; }

private:
    Evaluator();

    // The index behind public_cell: name to entry pair of the list
    // [environment], valid until a store into a pair it read.
    struct PublicCells {
        std::unordered_map<Ref<Name>, Value, NameHash, NameEqual> index;
        Value environment;
    };

    // Primitive designators resolved through bootstrap-primitives, valid for
    // one evaluator generation.
    struct PrimitiveCache {
        std::unordered_map<Ref<Name>, Value, NameHash, NameEqual> map;
        uint64_t generation { 0 };
    };

    GlobalBindings m_globals;
    uint64_t m_generation { 0 };
    uint64_t m_library_mutations { 0 };
    CompilerState m_compiler { CompilerNeverActivated {} };
    std::vector<Value> m_literals;
    library::Library m_library;
    DocumentContext m_context;
    os::streams::Streams m_streams;
    std::optional<os::codex_adapter::CodexAdapter> m_codex;
    Hooks m_hooks;
    bool m_printer_running { false };
    PrimitiveCache m_primitive_cache;
    std::optional<PublicCells> m_public_cells;
    StackIndex m_stack_index;
    BelStackGuard m_bel_stack_guard;
    std::optional<PlanCache> m_plan_cache;
    std::shared_ptr<void> m_plan_state;
};

// What attaching the compiled library to a built-in image computes, read from
// the image's attach section (startup_image.h). It describes the heap as
// decoded: use it only before anything runs on the evaluator.
struct PreparedAttach {
    // Whether the build checked the rows with the REPL rows.
    bool include_repl { false };
    // The pairs that protecting the library's dependencies flags, beyond
    // those the image flags already; the heap holds them.
    std::vector<Pair*> protected_pairs;
    // The snapshot Library::prepare answers for the decoded globals.
    library::Library snapshot;
};

// What decoding a startup image answers.
struct Startup {
    std::unique_ptr<Evaluator> evaluator;
    Value root;
    // Present when the image has an attach section.
    std::optional<PreparedAttach> prepared;
};

} // namespace vorl::evaluator
