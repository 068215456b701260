// The list core: type predicates and the native entries of append, binding,
// inwhere and get. The predicates classify as the type primitive does (host
// closures and primitives are pairs), deciding by the value's kind directly.
// The entries that walk lists are bounded by fuel lists (binding asks the
// evaluator's stack index instead); where the fuel runs out, or the data is
// not what the definition expects, they decline and the Bel definition runs,
// reporting its own errors.
#include "support/messages.h"
#include "value/pair.h"
#include "compiled/core/list_core.h"
#include "compiled/core/expansion.h"
#include "value/symbols.h"
#include "value/bel_data.h"
#include "value/stack_marks.h"
#include "compiled/fields.h"
#include "compiled/host.h"

namespace vorl::compiled::core {

namespace {

Result<bool> is_string(Value const& value)
{
    if (!TRY(is_proper(value)))
        return false;
    for (Value const* current = &value; current->is_pair(); current = &current->cdr()) {
        if (!current->car().is_character())
            return false;
    }
    return true;
}

Result<Value> literal_of(Value const& e)
{
    // A member tail of (t nil o apply).
    Value const members[] = { constant(sym::t), Value(), constant(sym::o), constant(sym::apply) };
    for (size_t index = 0; index < 4; ++index) {
        if (value::identical(e, members[index]))
            return Value::list(std::span<Value const>(members).subspan(index));
    }
    // A member tail of (char stream).
    if (e.is_character())
        return Value::list({ constant(sym::char_), constant(sym::stream) });
    if (e.is_stream())
        return Value::list({ constant(sym::stream) });
    // A form headed by lit.
    if (value::has_pair_type(e)) {
        Value head = TRY(value::pair_field(e, true));
        if (value::identical(head, constant(sym::lit)))
            return constant(sym::t);
    }
    // A string.
    return value::truth(TRY(is_string(e)));
}

// The marks the list core consults, looked up by names made once per thread.
enum class Mark : uint8_t {
    smark,
    vmark,
};

Name const& mark_name(Mark mark)
{
    thread_local Ref<Name> const names[] = { Name::make("smark"), Name::make("vmark") };
    return *names[static_cast<size_t>(mark)];
}

Value const* global(Evaluator& evaluator, Mark mark)
{
    return host::find_global(evaluator, mark_name(mark));
}

} // namespace

Result<Value> no(std::span<Value const> arguments) { return value::truth(arguments[0].is_nil()); }

Result<Value> atom(std::span<Value const> arguments) { return value::truth(!value::has_pair_type(arguments[0])); }

Result<Value> char_(Evaluator&, std::span<Value const> arguments) { return value::truth(arguments[0].is_character()); }

Result<Value> pair(Evaluator&, std::span<Value const> arguments) { return value::truth(value::has_pair_type(arguments[0])); }

Result<Value> proper(Evaluator&, std::span<Value const> arguments) { return value::truth(TRY(is_proper(arguments[0]))); }

Result<Value> string(Evaluator&, std::span<Value const> arguments) { return value::truth(TRY(is_string(arguments[0]))); }

Result<Value> literal(Evaluator&, std::span<Value const> arguments) { return literal_of(arguments[0]); }

Result<Value> variable(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& e = arguments[0];
    if (!value::has_pair_type(e))
        return value::truth(TRY(literal_of(e)).is_nil());
    Value head = TRY(value::pair_field(e, true));
    Value const* vmark = global(evaluator, Mark::vmark);
    if (!vmark)
        return host::global_value(evaluator, mark_name(Mark::vmark)); // its unbound-symbol failure
    return value::truth(value::identical(head, *vmark));
}

NativeOutcome try_append(Evaluator&, std::span<Value const> arguments)
{
    if (arguments.size() < 2)
        return NativeOutcome::value(arguments.empty() ? Value() : arguments[0]);
    // One fuel cell per element copied and per move to the next list.
    size_t fuel = 12;
    Value accumulator;
    Value const* current = &arguments[0];
    size_t next = 1;
    size_t last = arguments.size() - 1;
    while (true) {
        if (!current->is_nil()) {
            if (fuel == 0 || !current->is_pair())
                return NativeOutcome::decline();
            accumulator = Value::pair(current->car(), std::move(accumulator));
            --fuel;
            current = &current->cdr();
        } else if (next == last) {
            break;
        } else {
            if (fuel == 0)
                return NativeOutcome::decline();
            current = &arguments[next++];
            --fuel;
        }
    }
    auto result = value::reverse_onto(std::move(accumulator), arguments[last]);
    if (result.is_error())
        return NativeOutcome::decline();
    return NativeOutcome::value(result.release_value());
}

NativeOutcome try_binding(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& v = arguments[0];
    Value const* smark = global(evaluator, Mark::smark);
    if (!smark || v.is_nil())
        return NativeOutcome::decline();
    // The stack index answers from the marks alone, however deep the stack.
    auto cell = host::stack_binding(evaluator, v, arguments[1], *smark);
    if (!cell)
        return NativeOutcome::decline();
    return NativeOutcome::value(std::move(*cell));
}

NativeOutcome try_inwhere(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const* smark = global(evaluator, Mark::smark);
    if (!smark || !smark->is_pair() || !smark->car().is_nil() || !smark->cdr().is_nil())
        return NativeOutcome::decline();
    auto top = value::pair_field(arguments[0], true);
    if (top.is_error())
        return NativeOutcome::decline();
    auto e = value::pair_field(top.value(), true);
    if (e.is_error())
        return NativeOutcome::decline();
    Value const& expression = e.value();
    if (!value::has_pair_type(expression))
        return NativeOutcome::value(Value());
    if (!expression.is_pair())
        return NativeOutcome::decline();
    // The head must equal the smark pair: any pair of nil and nil.
    Value const& head = expression.car();
    if (!value::has_pair_type(head))
        return NativeOutcome::value(Value());
    if (!head.is_pair())
        return NativeOutcome::decline();
    if (!head.car().is_nil() || !head.cdr().is_nil())
        return NativeOutcome::value(Value());
    Value const& rest = expression.cdr();
    if (!value::has_pair_type(rest))
        return NativeOutcome::value(Value());
    if (!rest.is_pair())
        return NativeOutcome::decline();
    if (!value::stack_mark::names(rest.car(), value::stack_mark::Kind::loc))
        return NativeOutcome::value(Value());
    return NativeOutcome::value(rest.cdr());
}

NativeOutcome try_get(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& key = arguments[0];
    if (arguments.size() == 3) {
        if (!arguments[2].is_primitive() || arguments[2].as_primitive() != Primitive::id)
            return NativeOutcome::decline();
    } else if (!key.is_nil() && !key.is_symbol() && !key.is_character()) {
        return NativeOutcome::decline();
    }
    // The global environment is looked up in its index; any other list, and
    // a name the index cannot answer for, is walked.
    if (auto indexed = host::public_cell(evaluator, key, arguments[1]))
        return NativeOutcome::value(std::move(*indexed));
    auto cell = bootstrap_global_cell(key, arguments[1]);
    if (cell.is_error())
        return NativeOutcome::failure(cell.release_error().message);
    return NativeOutcome::value(cell.release_value());
}

} // namespace vorl::compiled::core
