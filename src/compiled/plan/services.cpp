// The loops of vorl/compiled-map, vorl/compiled-find and
// vorl/repeat-compiled-body, each step in the order of the definition's own
// evaluation: the cells of the lists are taken apart before the function is
// called, and what the definition reads after a call is read after it here.
#include "compiled/plan/services.h"

#include "compiled/adapters.h"
#include "support/messages.h"
#include "compiled/host.h"
#include "value/bel_data.h"

#include <vector>

namespace vorl::compiled::plan {

namespace {

// Loops of these entries running inside one another on this thread. Each
// level holds a nested machine run on the C++ stack; deeper levels are left
// to the interpreted definitions, which run on the machine's own stack.
constexpr int MAX_NESTING = 24;
thread_local int nesting = 0;

class Nested {
public:
    Nested() { ++nesting; }
    ~Nested() { --nesting; }
    Nested(Nested const&) = delete;
    Nested& operator=(Nested const&) = delete;
};

// More lists than a plan ever passes: such a call is interpreted.
constexpr size_t MAX_LISTS = 64;
// The interpreted repeat recurses once per unit of its count; longer counts
// keep the depth limit the definition has.
constexpr size_t MAX_REPEAT = 256;

NativeOutcome failed(Error error) { return NativeOutcome::failure(std::move(error.message)); }

// Continues with the global [name] applied to [arguments].
NativeOutcome continue_with(Evaluator& evaluator, std::string_view name, machine::ArgumentVector arguments)
{
    Value const* function = host::find_global(evaluator, name);
    if (!function)
        return NativeOutcome::failure(msg::unbound_symbol(name));
    return NativeOutcome::next(Step::applying(*function, std::move(arguments)));
}

Value reversed(std::vector<Value> const& values)
{
    Value list;
    for (auto const& value : values)
        list = Value::pair(value, std::move(list));
    return list;
}

} // namespace

NativeOutcome entry_compiled_map(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& function = arguments[0];
    if (arguments[1].is_nil())
        return NativeOutcome::value(Value());
    if (nesting >= MAX_NESTING)
        return NativeOutcome::decline();
    std::vector<Value> lists;
    Value const* spine = &arguments[1];
    for (; spine->is_pair(); spine = &spine->cdr()) {
        if (lists.size() == MAX_LISTS)
            return NativeOutcome::decline();
        lists.push_back(spine->car());
    }
    if (!spine->is_nil())
        return NativeOutcome::decline();

    Nested level;
    auto stamp = host::native_stamp(evaluator);
    std::vector<Value> results;
    std::vector<Value> heads(lists.size());
    while (true) {
        for (auto const& list : lists) {
            if (list.is_nil())
                return NativeOutcome::value(Value::list(std::move(results)));
        }
        // (vorl/map-many f (vorl/map-one cdr ls nil) (join (f . cars) acc)):
        // every cdr, then every car, then the call.
        std::vector<Value> rests(lists.size());
        for (size_t index = 0; index < lists.size(); ++index) {
            auto rest = value::pair_field(lists[index], false);
            if (rest.is_error())
                return failed(rest.release_error());
            rests[index] = rest.release_value();
        }
        for (size_t index = 0; index < lists.size(); ++index)
            heads[index] = value::pair_field(lists[index], true).release_value();
        auto result = host::apply(evaluator, function, heads);
        if (result.is_error())
            return failed(result.release_error());
        results.push_back(result.release_value());
        lists = std::move(rests);
        if (!host::still_holds(evaluator, stamp))
            return continue_with(evaluator, "vorl/map-many", { function, Value::list(lists), reversed(results) });
    }
}

NativeOutcome entry_compiled_find(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& predicate = arguments[0];
    if (nesting >= MAX_NESTING)
        return NativeOutcome::decline();
    Nested level;
    auto stamp = host::native_stamp(evaluator);
    Value items = arguments[1];
    while (!items.is_nil()) {
        auto item = value::pair_field(items, true);
        if (item.is_error())
            return failed(item.release_error());
        auto accepted = host::apply(evaluator, predicate, { item.release_value() });
        if (accepted.is_error())
            return failed(accepted.release_error());
        if (!accepted.value().is_nil())
            return native_answer(value::pair_field(items, true));
        auto rest = value::pair_field(items, false);
        if (rest.is_error())
            return failed(rest.release_error());
        items = rest.release_value();
        if (!host::still_holds(evaluator, stamp))
            return continue_with(evaluator, "vorl/compiled-find", { predicate, items });
    }
    return NativeOutcome::value(Value());
}

NativeOutcome entry_repeat_compiled_body(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& body = arguments[1];
    if (nesting >= MAX_NESTING)
        return NativeOutcome::decline();
    size_t length = 0;
    for (Value const* spine = &arguments[0]; spine->is_pair(); spine = &spine->cdr()) {
        if (++length > MAX_REPEAT)
            return NativeOutcome::decline();
    }
    Nested level;
    auto stamp = host::native_stamp(evaluator);
    std::vector<Value> values;
    Value count = arguments[0];
    while (!count.is_nil()) {
        // (join (body) (vorl/repeat-compiled-body (cdr count) body))
        auto value = host::apply(evaluator, body, {});
        if (value.is_error())
            return failed(value.release_error());
        values.push_back(value.release_value());
        auto rest = value::pair_field(count, false);
        if (rest.is_error())
            return failed(rest.release_error());
        count = rest.release_value();
        if (!host::still_holds(evaluator, stamp)) {
            Value const* repeat = host::find_global(evaluator, "vorl/repeat-compiled-body");
            if (!repeat)
                return NativeOutcome::failure(msg::unbound_symbol("vorl/repeat-compiled-body"));
            auto tail = host::apply(evaluator, *repeat, { count, body });
            if (tail.is_error())
                return failed(tail.release_error());
            return NativeOutcome::value(Value::list(std::move(values), tail.release_value()));
        }
    }
    return NativeOutcome::value(Value::list(std::move(values)));
}

} // namespace vorl::compiled::plan
