// The compiled core's special entries. The expanders build fresh pairs around their
// arguments, which they share; the fold record keeps the very (cdr items)
// form of the live repl-fold body, so that the machine can resume the
// interpreted definition from it when a stamp stops matching.
#include "value/bel_data.h"
#include "compiled/core/entries.h"

#include "value/pair.h"
#include "compiled/adapters.h"
#include "compiled/literal_slots.h"
#include "compiled/core/expansion.h"
#include "value/symbols.h"
#include "compiled/reader/text.h"
#include "evaluator/closure.h"
#include "compiled/host.h"

#include <memory>

namespace vorl::compiled::core {

NativeOutcome entry_bootstrap_expand_fn(Evaluator& evaluator, std::span<Value const> arguments)
{
    // Only the parameter list is checked; the body goes into the form as it stands.
    auto valid = bootstrap_parameter_list_p(evaluator, arguments.first(1));
    // Two failures stay apart: a walk that meets a host closure or primitive fails with its own
    // message, while a nil answer, as for (a 5), gets the invalid-bootstrap-parameters text below.
    if (valid.is_error())
        return NativeOutcome::failure(valid.release_error().message);
    if (valid.value().is_nil())
        return NativeOutcome::failure(host::error_text(evaluator, constant(sym::invalid_bootstrap_parameters)));
    return NativeOutcome::value(Value::list({ constant(sym::vorl_closure), arguments[0], arguments[1] }));
}

NativeOutcome entry_bootstrap_expand_if(Evaluator&, std::span<Value const> arguments)
{
    // The arguments are gathered into one clause list: a b c gives (vorl-branch a b c), a b gives
    // (vorl-branch a b nil), and no arguments give nil.
    return native_answer(bootstrap_expand_if_rest(Value::list(arguments)));
}

NativeOutcome entry_bootstrap_expand_let(Evaluator&, std::span<Value const> arguments)
{
    // The body is the third argument and the value the second, so the value ends up outside the fn
    // form, where the pattern's variables are not in scope.
    Value function = Value::list({ constant(sym::fn), Value::list({ arguments[0] }), arguments[2] });
    return NativeOutcome::value(Value::list({ std::move(function), arguments[1] }));
}

NativeOutcome entry_cadr(Evaluator&, std::span<Value const> arguments)
{
    // The flag picks the field, false for cdr and true for car. A one-element list gives nil,
    // since the car of nil is nil.
    auto rest = value::pair_field(arguments[0], false);
    if (rest.is_error())
        return NativeOutcome::failure(rest.release_error().message);
    return native_answer(value::pair_field(rest.value(), true));
}

NativeOutcome entry_alphabetic_character(Evaluator&, std::span<Value const> arguments)
{
    Value const& c = arguments[0];
    // The kind is tested first because as_character needs a character; other values answer nil,
    // not an error.
    if (!c.is_character())
        return NativeOutcome::value(Value());
    char32_t code = c.as_character();
    bool alphabetic = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || code == '_';
    return NativeOutcome::value(alphabetic ? constant(sym::t) : Value());
}

NativeOutcome entry_repl_break(Evaluator&, std::span<Value const> arguments)
{
    // Nil is answered here, so the reader's test only ever gets a non-nil argument.
    if (arguments[0].is_nil())
        return NativeOutcome::value(constant(sym::t));
    return native_answer(reader::vorl_repl_break_character(arguments));
}

NativeOutcome entry_reader_word(Evaluator&, std::span<Value const> arguments)
{
    Value const pair[] = { arguments[0], Value() };
    return native_answer(reader::vorl_repl_word_span(pair));
}

NativeOutcome try_repl_fold(Evaluator& evaluator, std::span<Value const> arguments)
{
    Value const& function = arguments[0];
    Value const& items = arguments[2];
    // This comes before the checks on the function, so an empty fold returns its state even when
    // the function is not a closure.
    if (items.is_nil())
        return NativeOutcome::value(arguments[1]);
    if (!function.is_closure())
        return NativeOutcome::decline();
    thread_local Ref<Name> const fold_name = Name::make("repl-fold");
    // Looked up on every call, so a rebinding of repl-fold is seen by the next fold.
    Value const* fold = host::find_global(evaluator, *fold_name);
    if (!fold || !fold->is_closure())
        return NativeOutcome::decline();
    auto body_literal = literal_at(fold->as_closure().body, "ddaddda");
    if (!body_literal)
        return NativeOutcome::decline();
    // The record holds its own reference to the repl-fold closure, so the definition to resume
    // outlives a rebinding of the global during the fold.
    auto record = std::unique_ptr<Fold>(new Fold {
        .function = function,
        .state = arguments[1],
        .items = items,
        .body_literal = std::move(*body_literal),
        .fold_closure = Ref<Closure>(fold->as_closure()),
        .stamp = host::native_stamp(evaluator),
    });
    // No item has been folded yet; the machine takes over the record and does all the calls.
    return NativeOutcome::next(Step::folding(std::move(record)));
}

} // namespace vorl::compiled::core
