// A fixture that compares native entries of the compiled-function table with
// their Bel definitions. The derived fixture builds an evaluator from the host
// kernel (make_kernel) and the library's definitions and attaches nothing, so
// runtime_call runs every definition interpreted; the native side is the
// entry of the definition's row, with the literal vector taken from the live
// bodies as attachment takes it (fill_literals). expect_same wants the
// definition's answer: the same error text, or a structurally equal value that
// prints alike and shares exactly the argument, i1 and literal cells that the
// definition's answer shares.
#pragma once

#include "machine_fixture.h"

#include "compiled/attach.h"
#include "compiled/table.h"
#include "evaluator/closure.h"
#include "evaluator/evaluator.h"
#include "value/bel_data.h"
#include "value/pair.h"
#include "value/primitive.h"
#include "value/syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vorl::testing_support {

class CompiledFixture : public ::testing::Test {
protected:
    using NativeOutcome = machine::NativeOutcome;
    using Step = machine::Step;

    // An evaluator whose globals are the primitives, bootstrap-primitives, t,
    // o and an empty globe.
    static void make_kernel()
    {
        evaluator = evaluator::Evaluator::create_empty().release();
        std::vector<Value> entries;
        for (uint8_t id = 0; id < value::PRIMITIVE_COUNT; ++id) {
            auto primitive = static_cast<value::Primitive>(id);
            auto name = value::primitive_name(primitive);
            bind(name, Value::primitive(primitive));
            entries.push_back(Value::pair(value::symbol(name), Value::primitive(primitive)));
        }
        bind("bootstrap-primitives", value::list(std::move(entries)));
        bind("t", value::symbol("t"));
        bind("o", value::symbol("o"));
        bind("globe", Value());
    }

    static void TearDownTestSuite()
    {
        delete evaluator;
        evaluator = nullptr;
    }

    static void bind(std::string_view name, Value value) { evaluator->bind_global(Name::make(name), std::move(value)); }

    static void run_all(std::string const& text, char const* file) { run_forms(*evaluator, text, file); }

    static void fill_literals()
    {
        std::vector<Value> literals(compiled::LITERAL_SLOT_COUNT);
        for (auto const& row : compiled::TABLE) {
            for (auto const& site : row.literal_sites) {
                Value const* closure = evaluator->globals().find(row.name);
                if (!closure || !closure->is_closure())
                    continue;
                if (auto found = compiled::literal_at(closure->as_closure().body, site.path))
                    literals[site.slot] = *found;
            }
        }
        evaluator->set_literals(std::move(literals));
    }

    static compiled::TableRow const& row(std::string_view name)
    {
        for (auto const& candidate : compiled::TABLE) {
            if (candidate.name == name)
                return candidate;
        }
        ADD_FAILURE() << "no row " << name;
        return compiled::TABLE[0];
    }

    static std::string print(Value value)
    {
        auto text = evaluator->runtime_call("vorl/print-text", { std::move(value) });
        if (text.is_error())
            return "error: " + text.error().message;
        return MUST(value::bel_text(text.value()));
    }

    struct Answer {
        bool failed = false;
        std::string error;
        Value value;
    };

    static Answer native(std::string_view name, std::vector<Value> const& arguments)
    {
        auto const& entry = row(name).entry;
        if (!entry) {
            ADD_FAILURE() << name << " has no native entry";
            return {};
        }
        NativeOutcome outcome = entry(*evaluator, arguments);
        if (outcome.kind == NativeOutcome::Kind::Failure)
            return { true, outcome.error, {} };
        EXPECT_EQ(outcome.kind, NativeOutcome::Kind::Continue) << name << " declined";
        EXPECT_EQ(outcome.step.kind, Step::Kind::Return) << name;
        return { false, {}, outcome.step.value };
    }

    static Answer interpreted(std::string_view name, std::vector<Value> const& arguments)
    {
        auto result = evaluator->runtime_call(name, arguments);
        if (result.is_error())
            return { true, result.error().message, {} };
        return { false, {}, result.release_value() };
    }

    // Every pair reachable from [roots], numbered by identity.
    static std::unordered_map<void const*, size_t> cells_of(std::vector<Value> const& roots)
    {
        std::unordered_map<void const*, size_t> cells;
        std::vector<Value const*> work;
        for (auto const& root : roots)
            work.push_back(&root);
        while (!work.empty()) {
            Value const* at = work.back();
            work.pop_back();
            if (!at->is_pair() || !cells.emplace(at->object(), cells.size()).second)
                continue;
            work.push_back(&at->car());
            work.push_back(&at->cdr());
        }
        return cells;
    }

    // Whether [a] and [b], structurally equal, share the same cells of
    // [known] in the same places.
    static bool same_sharing(Value const& a, Value const& b, std::unordered_map<void const*, size_t> const& known)
    {
        std::vector<std::pair<Value const*, Value const*>> work { { &a, &b } };
        std::unordered_set<void const*> seen;
        while (!work.empty()) {
            auto [x, y] = work.back();
            work.pop_back();
            if (!x->is_pair() || !seen.insert(x->object()).second)
                continue;
            auto fx = known.find(x->object());
            auto fy = known.find(y->object());
            if ((fx == known.end()) != (fy == known.end()))
                return false;
            if (fx != known.end()) {
                if (fx->second != fy->second)
                    return false;
                continue;
            }
            work.push_back({ &x->car(), &y->car() });
            work.push_back({ &x->cdr(), &y->cdr() });
        }
        return true;
    }

    // The native entry of [name] answers as its definition for [arguments];
    // the answer, printed, or "error: TEXT".
    static std::string expect_same(std::string_view name, std::vector<Value> const& arguments)
    {
        Answer want = interpreted(name, arguments);
        Answer got = native(name, arguments);
        auto shown = [&] { return std::string(name) + " " + print(value::list(arguments)); };
        if (want.failed || got.failed) {
            EXPECT_EQ(got.failed, want.failed) << shown() << ": " << want.error << got.error;
            EXPECT_EQ(got.error, want.error) << shown();
            return "error: " + want.error;
        }
        if (!value::structurally_equal(got.value, want.value)) {
            ADD_FAILURE() << shown() << ": " << print(got.value) << " instead of " << print(want.value);
            return print(want.value);
        }
        EXPECT_EQ(print(got.value), print(want.value)) << shown();
        std::vector<Value> roots = arguments;
        if (Value const* i1 = evaluator->globals().find("i1"))
            roots.push_back(*i1);
        roots.insert(roots.end(), evaluator->literals().begin(), evaluator->literals().end());
        EXPECT_TRUE(same_sharing(got.value, want.value, cells_of(roots))) << shown();
        return print(want.value);
    }

    static inline evaluator::Evaluator* evaluator = nullptr;
};

} // namespace vorl::testing_support
