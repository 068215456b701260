// The primitive vorl/fast-library: small services the Bel-level evaluator and
// the library ask of the host. Every shape it does not serve answers nil,
// which its callers read as "do the work yourself".
//
// A closure in the first place, (F ARGS STACK ENV), is the guarded library
// call (guarded_call.cpp), which the list of accelerated names
// (evaluator/accelerated.h) serves row by row. Any other call is
// (OPERATION OPERAND...), served by the row of OPERATIONS below with that
// operation and that many operands. The families live in
//   evaluator_steps.cpp     variable, operands, find-binding
//   closure_parameters.cpp  closure-ok, bind
//   expansion_cache.cpp     expansion, remember
//   printer_walks.cpp       printer-shared
//   character_order.cpp     character-order
//   unary_quotient.cpp      unary-quotient
//   template_constant.cpp   template-constant
//   streams.cpp             wait-input
// and the two queries of data, data-cell and matches-syntax, in their rows.
// fast_library.h holds what the families share.
#include "machine/primitives/primitives.h"

#include "machine/primitives/character_order.h"
#include "machine/primitives/fast_library.h"
#include "machine/primitives/streams.h"
#include "machine/primitives/template_constant.h"
#include "machine/primitives/unary_quotient.h"

#include "value/pair.h"
#include "value/syntax.h"

#include <string_view>

namespace vorl::machine {

namespace {

using Operands = std::span<Value const>;

struct Operation {
    std::string_view name;
    size_t operands;
    Result<Value> (*serve)(Evaluator&, Operands);
};

template<auto service>
Result<Value> serve(Evaluator& evaluator, Operands operands)
{
    return service(evaluator, operands);
}

// The Bel-level evaluator's rows first: they are asked on nearly every step.
constexpr Operation OPERATIONS[] = {
    { "variable", 4, serve<fast_variable> },
    { "operands", 4, serve<fast_operands> },
    { "find-binding", 2, serve<fast_find_binding> },
    { "closure-ok", 2, serve<fast_closure_ok> },
    { "bind", 3, serve<fast_bind> },
    { "expansion", 4, serve<fast_expansion> },
    { "remember", 5, serve<fast_remember> },
    { "printer-shared", 1, serve<fast_printer_shared> },
    { "character-order", 3,
        [](Evaluator& evaluator, Operands operands) -> Result<Value> {
            return fast_character_order(evaluator, marker_global(evaluator, Marker::globe), operands);
        } },
    { "unary-quotient", 3, serve<fast_unary_quotient> },
    { "template-constant", 1,
        [](Evaluator&, Operands operands) -> Result<Value> { return fast_template_constant(operands[0]); } },
    { "wait-input", 1,
        [](Evaluator& evaluator, Operands operands) { return fast_library_wait_input(evaluator, operands[0]); } },
    // Whether X is a pair other than a global's library cell.
    { "data-cell", 1,
        [](Evaluator&, Operands operands) -> Result<Value> {
            return value::truth(operands[0].is_pair() && !operands[0].as_pair().is_library_cell());
        } },
    { "matches-syntax", 2,
        [](Evaluator&, Operands operands) -> Result<Value> {
            uint32_t budget = value::MATCH_BUDGET;
            return value::truth(value::matches_syntax(operands[0], operands[1], budget));
        } },
};

} // namespace

Result<Value> primitive_fast_library(Evaluator& evaluator, std::span<Value const> arguments)
{
    if (arguments.size() == 4 && arguments[0].is_pair())
        return guarded_call(evaluator, arguments);
    if (arguments.empty() || !arguments[0].is_symbol())
        return Value();
    Name const& operation = arguments[0].as_name();
    Operands operands = arguments.subspan(1);
    for (Operation const& row : OPERATIONS) {
        if (row.operands == operands.size() && operation.same_text(row.name))
            return row.serve(evaluator, operands);
    }
    return Value();
}

} // namespace vorl::machine
