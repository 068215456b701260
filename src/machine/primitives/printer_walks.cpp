// The printer's walk for shared pairs, served by vorl/fast-library.
#include "machine/primitives/fast_library.h"

#include "value/pair.h"
#include "value/visit_marks.h"
#include "evaluator/evaluator.h"

#include <unordered_set>
#include <variant>
#include <vector>

namespace vorl::machine {

namespace {

// Whether [count] is a finite proper list of t: vorl/printer-count-p.
bool printer_count(Value const& count)
{
    Value const* cell = &count;
    Value const* slow = &count;
    for (size_t steps = 1; cell->is_pair(); ++steps) {
        if (!cell->car().is_symbol("t"))
            return false;
        cell = &cell->cdr();
        if (steps % 2 == 0) {
            slow = &slow->cdr();
            if (cell->is_pair() && cell->object() == slow->object())
                return false;
        }
    }
    return cell->is_nil();
}

// Whether [part] is (SIGN N D), SIGN + or -, N and D counts, D not empty:
// vorl/printer-part-p.
bool printer_part(Value const& part)
{
    if (!part.is_pair() || !(part.car().is_symbol("+") || part.car().is_symbol("-")))
        return false;
    Value const& counts = part.cdr();
    if (!counts.is_pair() || !counts.cdr().is_pair() || !counts.cdr().cdr().is_nil())
        return false;
    Value const& denominator = counts.cdr().car();
    return !denominator.is_nil() && printer_count(counts.car()) && printer_count(denominator);
}

// Whether the pair [x] is a number as the printer sees one,
// (lit num REAL IMAGINARY): vorl/printer-number-p.
bool printer_number(Value const& x)
{
    if (!x.car().is_symbol("lit"))
        return false;
    Value const& rest = x.cdr();
    if (!rest.is_pair() || !rest.car().is_symbol("num"))
        return false;
    Value const& parts = rest.cdr();
    if (!parts.is_pair() || !parts.cdr().is_pair() || !parts.cdr().cdr().is_nil())
        return false;
    return printer_part(parts.car()) && printer_part(parts.cdr().car());
}

// The walk of vorl/printer-walk: depth first, car before cdr, into every
// pair but numbers, each pair entered once. Answers the list of the pairs
// reached more than once, in the order the walk first reached them. The
// visited set is a mark in each pair, so a deep or long value costs no hash
// table; the pairs reached twice are few and kept apart.
Value printer_shared(Value const& root)
{
    value::VisitMarks seen;
    std::vector<Value const*> reached;
    std::unordered_set<Pair const*> shared;
    std::vector<Value const*> todo { &root };
    while (!todo.empty()) {
        Value const* x = todo.back();
        todo.pop_back();
        if (!x->is_pair() || printer_number(*x))
            continue;
        Pair& pair = x->as_pair();
        if (!seen.mark(pair)) {
            shared.insert(&pair);
            continue;
        }
        reached.push_back(x);
        todo.push_back(&x->cdr());
        todo.push_back(&x->car());
    }
    std::vector<Value> in_order;
    if (!shared.empty()) {
        for (Value const* x : reached) {
            if (shared.contains(&x->as_pair()))
                in_order.push_back(*x);
        }
    }
    return Value::list(std::move(in_order));
}

} // namespace

// (SHARED), the pairs the printer labels, while the accelerations are on.
Value fast_printer_shared(Evaluator& evaluator, std::span<Value const> arguments)
{
    if (!std::holds_alternative<evaluator::CompilerActive>(evaluator.compiler()))
        return Value();
    return Value::pair(printer_shared(arguments[0]), Value());
}

} // namespace vorl::machine
