// The startup-image writer: serialises a heap (one root value and a set of
// global bindings, with everything reachable from them) in the format that
// evaluator::Evaluator::decode_startup reads. Only tools and tests link it.
//
// The output is byte-deterministic: nodes are numbered breadth-first from the
// root (node 0) and then the bindings in name order, scope maps are written
// in name order, and every symbol text gets one node. Only what the decoder
// can rebuild exactly is written: stale expansions are dropped, compile flags
// are set only for current programs, and anything the format cannot hold (a
// file source site, a stream beyond the standard three, a closure that holds
// itself through its scope) is refused with a message.
#pragma once

#include "value/name.h"
#include "value/value.h"
#include "support/result.h"
#include "evaluator/evaluator.h"
#include "evaluator/global_bindings.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace vorl::image_writer {

using Binding = std::pair<Ref<Name>, Value>;

// The counters that decide which caches are still valid: expansions cached at
// [generation] and programs compiled at [library_mutations] are kept.
struct Stamps {
    uint64_t generation { 0 };
    uint64_t library_mutations { 0 };
};

// The image of [root] and [bindings]; a later binding of a name wins.
Result<std::vector<uint8_t>> encode(Value const& root, std::span<Binding const> bindings, Stamps stamps);
Result<std::vector<uint8_t>> encode(Value const& root, evaluator::GlobalBindings const& bindings, Stamps stamps);
// The image of [evaluator]'s global bindings with [root], at its current
// counters; with [attach], the attach section that holds it (its values must
// be in the image).
Result<std::vector<uint8_t>> encode(evaluator::Evaluator const& evaluator, Value const& root,
    evaluator::PreparedAttach const* attach = nullptr);

// Whether Program::compile accepts [body]; compiles nothing and flags nothing.
bool compilable_body(Value const& body);

// A binding of the symbol named [name].
Binding bind(std::string_view name, Value value);

// The seed heap: the 26 primitives under their names, t and o bound to
// themselves, and bootstrap-primitives, the alist (NAME . primitive).
std::vector<Binding> seed_bindings();

// For tests and the image builder: encodes [bindings] and [root] and decodes
// the image into a fresh evaluator over the working directory's document.
// Aborts on any failure.
evaluator::Startup decode_heap(std::span<Binding const> bindings, Value const& root = {});

} // namespace vorl::image_writer
