// The symbols that compiled code quotes, truth built on them, and the list of
// nils that bounds a native walk by its length. (car and cdr for native code:
// pair_field, bel_data.h.)
//
// Compiled translations name the symbols they quote through sym (sym::t,
// sym::symbol), never by text: fetching one costs a reference-count increment
// instead of building a name. The table and the fuel list are built once per
// thread on first use and never change; every use shares them.
#pragma once

#include "value/value.h"
#include "support/result.h"

#include <cstddef>
#include <cstdint>

// Every symbol compiled code quotes: X(IDENTIFIER, TEXT). The identifier is
// the text with - and / turned into _, a trailing _ on C++ keywords, and a
// word for operators. The list order is the table order.
#define VORL_SYMBOLS(X) \
    X(equals, "=") \
    X(find, "find") \
    X(map, "map") \
    X(let, "let") \
    X(list, "list") \
    X(plus, "+") \
    X(slash, "/") \
    X(less, "<") \
    X(greater, ">") \
    X(or_, "or") \
    X(apply, "apply") \
    X(quote, "quote") \
    X(if_, "if") \
    X(fn, "fn") \
    X(lit, "lit") \
    X(prim, "prim") \
    X(id, "id") \
    X(t, "t") \
    X(vorl_closure, "vorl-closure") \
    X(dyn, "dyn") \
    X(public_plan_lookup_budget, "public-plan-lookup-budget") \
    X(vorl_compiled_self, "vorl-compiled-self") \
    X(vorl_compiled_target, "vorl-compiled-target") \
    X(nof, "nof") \
    X(vorl_compiled_discard, "vorl-compiled-discard") \
    X(some, "some") \
    X(set, "set") \
    X(do_, "do") \
    X(car, "car") \
    X(cdr, "cdr") \
    X(cadr, "cadr") \
    X(locfns, "locfns") \
    X(vorl_assign, "vorl/assign") \
    X(vorl_compiled_assigned, "vorl-compiled-assigned") \
    X(type, "type") \
    X(err, "err") \
    X(vorl_branch, "vorl-branch") \
    X(throw_, "throw") \
    X(join, "join") \
    X(get, "get") \
    X(xar, "xar") \
    X(xdr, "xdr") \
    X(vorl_callback_first, "vorl-callback-first") \
    X(vorl_callback_second, "vorl-callback-second") \
    X(vorl_compiled_pattern, "vorl-compiled-pattern") \
    X(vorl_compiled_subject, "vorl-compiled-subject") \
    X(symbol, "symbol") \
    X(char_, "char") \
    X(stream, "stream") \
    X(number, "number") \
    X(forms, "forms") \
    X(num, "num") \
    X(rand, "rand") \
    X(of, "of") \
    X(len, "len") \
    X(invalid_bootstrap_parameters, "invalid-bootstrap-parameters") \
    X(pair, "pair") \
    X(malformed, "malformed") \
    X(unfindable, "unfindable") \
    X(unknown_mark, "unknown-mark") \
    X(o, "o") \
    X(unsupported_compiled_real_operation, "unsupported-compiled-real-operation") \
    X(unsupported_compiled_real_order, "unsupported-compiled-real-order") \
    X(generated, "generated") \
    X(checked, "checked") \
    X(minus, "-") \
    X(reader_budget, "reader-budget") \
    X(runtime, "runtime") \
    X(code, "code") \
    X(example, "example") \
    X(eof, "eof") \
    X(ok, "ok") \
    X(done, "done") \
    X(invalid, "invalid") \
    X(incomplete, "incomplete") \
    X(wrap, "wrap") \
    X(bquote, "bquote") \
    X(comma_at, "comma-at") \
    X(comma, "comma") \
    X(root, "root") \
    X(dotted, "dotted") \
    X(more, "more") \
    X(different, "different") \
    X(equal, "equal") \
    X(text, "text") \
    X(loaded_output, "loaded-output") \
    X(cannot_apply, "cannot-apply") \
    X(bad_lit, "bad-lit") \
    X(unknown_prim, "unknown-prim") \
    X(overargs, "overargs") \
    X(variable, "variable") \
    X(operands, "operands") \
    X(closure_ok, "closure-ok")

namespace vorl::value {

namespace sym {

enum Symbol : uint8_t {
#define VORL_SYMBOL_ID(identifier, text) identifier,
    VORL_SYMBOLS(VORL_SYMBOL_ID)
#undef VORL_SYMBOL_ID
};

} // namespace sym

inline constexpr size_t CONSTANT_COUNT = 0
#define VORL_SYMBOL_COUNT(identifier, text) +1
    VORL_SYMBOLS(VORL_SYMBOL_COUNT)
#undef VORL_SYMBOL_COUNT
    ;

// The texts of the table in order.
extern char const* const CONSTANT_NAMES[CONSTANT_COUNT];

// A shared reference to [symbol] in this thread's table.
Value constant(sym::Symbol symbol);

// t or nil.
inline Value truth(bool value) { return value ? constant(sym::t) : Value(); }

// A list of 512 nils that bounds, by its length, each global lookup while
// planning.
Value PUBLIC_LOOKUP_FUEL();

} // namespace vorl::value
