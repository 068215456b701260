// The Bel kernel booted in process: the host kernel, the list core and the
// Bel-level evaluator from library/boot/, driven through evaluate_bel.
#include "library_boot.h"

#include "bootstrap_reader/reader.h"
#include "support/utf8.h"
#include "evaluator/evaluator.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vorl;

namespace {

// Boots on the first call and returns the same evaluator afterwards, so the cost is paid once per
// process. Definitions made by one form remain for later forms and later tests.
evaluator::Evaluator& kernel()
{
    static std::unique_ptr<evaluator::Evaluator> evaluator = [] {
        auto evaluator = evaluator::Evaluator::create_empty();
        library_boot::seed(*evaluator);
        MUST(library_boot::boot_kernel(*evaluator, VORL_LIBRARY_DIR "/boot"));
        return evaluator;
    }();
    return *evaluator;
}

// A plain printer for the tests: lists, strings, characters and symbols, so
// that these tests do not depend on the library's printer.
std::string show(Value const& value)
{
    if (value.is_nil())
        return "nil";
    if (value.is_symbol())
        return std::string(value.symbol_text());
    if (value.is_character()) {
        std::string text = "\\";
        support::utf8::append(text, value.as_character());
        return text;
    }
    if (!value.is_pair())
        return "#<opaque>";
    bool string = true;
    // A list counts as a string only if each car is a character and it ends in nil. A dotted list
    // such as (\a . \b) fails on its last cdr and is printed as a list. The empty list was already
    // handled as nil.
    for (Value cell = value; cell.is_pair(); cell = cell.cdr())
        string = string && cell.car().is_character() && (cell.cdr().is_nil() || cell.cdr().is_pair());
    std::string text;
    if (string) {
        for (Value cell = value; cell.is_pair(); cell = cell.cdr())
            support::utf8::append(text, cell.car().as_character());
        return "\"" + text + "\"";
    }
    text = "(";
    Value cell = value;
    // The walk stops at the first cdr that is not a pair, so the value must not be cyclic. For (a
    // b . c) it adds a and b, and leaves c in cell for the dotted ending below.
    for (bool first = true; cell.is_pair(); cell = cell.cdr(), first = false)
        text += (first ? "" : " ") + show(cell.car());
    if (!cell.is_nil())
        text += " . " + show(cell);
    return text + ")";
}

// The text must hold a readable form, since MUST accepts no read error. Evaluation errors come
// back as text instead, so that a table row can expect them.
std::string evaluate(std::string_view text)
{
    vorl::bootstrap_reader::Reader reader(text);
    auto form = MUST(reader.read_one());
    auto value = kernel().evaluate_bel(form);
    if (value.is_error())
        return "error: " + value.error().message;
    return show(value.value());
}

} // namespace

TEST(Kernel, Boots)
{
    auto start = std::chrono::steady_clock::now();
    // The time covers the boot only if this is the first use of the kernel in the process;
    // otherwise the evaluator already exists. It is printed for information and no limit is
    // checked.
    kernel();
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("kernel boot: %.3f s\n", seconds);
    EXPECT_EQ(evaluate("(car '(a b))"), "a");
}

// The rows run in order on one evaluator, and some depend on earlier ones. The row that sets cont
// stores the continuation of the second argument of list, so (cont 'z) finishes that list again as
// (a z), and (cont 'w) shows it can be used more than once. In the same way after-ran, cleaned,
// threaded, sx, double and quoted are read after the row that sets them.
TEST(Kernel, Evaluates)
{
    struct Case {
        char const* form;
        char const* expected;
    };
    // Pairs of rows mark the limits of a rule. An optional parameter takes its default b only when
    // the argument is missing: an explicit nil stays nil. The place (cdr '(a b)) is reported as
    // the pair and the letter d, and set on (cadr x) then changes the list itself. Leaving after
    // through k still runs its second expression, as the row reading cleaned shows.
    Case const cases[] = {
        // closures are lists; quote, if, apply
        { "(fn (x) (cons x 'b))", "(lit clo nil (x) (cons x (quote b)))" },
        { "((fn (x) (cons x 'b)) 'a)", "(a . b)" },
        { "(if nil 'a 'b)", "b" },
        { "(if nil 'a)", "nil" },
        { "(if 'x)", "x" },
        { "(if)", "nil" },
        { "(apply join 'a '(b))", "(a . b)" },
        { "(\\a \\b)", "\"ab\"" },
        // optional, typed and destructuring parameters
        { "((fn (x (o y 'b)) (list x y)) 'a)", "(a b)" },
        { "((fn (x (o y 'b)) y) 'a nil)", "nil" },
        { "((fn (x (o y x)) y) 'a)", "a" },
        { "((fn ((t x pair)) x) '(a))", "(a)" },
        { "(let (x . y) '(a b c) (list x y))", "(a (b c))" },
        { "(let (x (o (y . z) '(a . b))) '(f) (list x y z))", "(f a b)" },
        // where, dyn, after, ccc, thread
        { "(where (cdr '(a b)))", "((a b) d)" },
        { "(let x '(a b c) (set (cadr x) 'z) x)", "(a z c)" },
        { "(dyn x 'z (join x 'b))", "(z . b)" },
        { "(dyn x 'a (do (set x 'b) x))", "b" },
        { "(after 'a (set after-ran 'yes))", "a" },
        { "after-ran", "yes" },
        { "(ccc (fn (c) (dyn abort c (do (abort 'a) (car 'b)))))", "a" },
        { "(list 'a (ccc (fn (c) (set cont c) 'b)))", "(a b)" },
        { "(cont 'z)", "(a z)" },
        { "(cont 'w)", "(a w)" },
        { "(ccc (fn (k) (after (k 'left) (set cleaned 'yes))))", "left" },
        { "cleaned", "yes" },
        { "(thread (set threaded 'ran))", "ran" },
        { "threaded", "ran" },
        // errors as data
        { "(dyn err (fn (e) 'z) (list (car 'q) 'w))", "(z w)" },
        { "(ccc (fn (k) (dyn err (fn (e) (k e)) zzz)))", "(unboundb zzz)" },
        { "(ccc (fn (k) (dyn err (fn (e) (k e)) (car 'a))))", "expected a pair" },
        // set, def, mac and macro expansion
        { "(set sx 'a sy 'b)", "b" },
        { "(list sx sy)", "(a b)" },
        { "(def double (x) (list x x))", "(lit clo nil (x) (list x x))" },
        { "(double 'a)", "(a a)" },
        { "(mac quoted (x) (list 'quote x))", "(lit mac (lit clo nil (x) (list (quote quote) x)))" },
        { "(quoted hello)", "hello" },
        { "(map car '((a b) (c d)))", "(a c)" },
        { "(map cons '(a b c) '(x y))", "((a . x) (b . y))" },
        { "(= '(a (b)) '(a (b)))", "t" },
        { "(literal nil)", "(nil o apply)" },
        { "(in 'b 'a 'b 'c)", "(b c)" },
        { "(append '(a) nil '(b c) 'd)", "(a b c . d)" },
    };
    for (auto const& row : cases)
        EXPECT_EQ(evaluate(row.form), row.expected) << row.form;
}

TEST(Kernel, SignalsBelErrors)
{
    struct Case {
        char const* form;
        char const* expected;
    };
    // Some rows write a literal by hand, such as (lit clo nil (t x) x), to reach checks that a
    // closure made by fn would not fail. The overargs message appears twice because primitives and
    // closures must both reject extra arguments.
    Case const cases[] = {
        { "(a . b)", "malformed" },
        { "(quote a b)", "bad-form" },
        { "(where)", "bad-form" },
        { "(dyn t 'a 'b)", "cannot-bind" },
        { "('a 'b)", "cannot-apply" },
        { "((lit . x))", "bad-lit" },
        { "((lit clo nil (t x) x) 'a)", "bad-clo" },
        { "((lit cont nil (a . b)) 'x)", "bad-cont" },
        { "((lit foo))", "unapplyable" },
        { "((lit prim frob))", "unknown-prim" },
        { "(car 'a 'b)", "overargs" },
        { "((fn (x) x) 'a 'b)", "overargs" },
        { "((fn (x y) x) 'a)", "underargs" },
        { "((fn ((x y)) x) 'a)", "atom-arg" },
        { "((fn ((t x pair)) x) 'a)", "mistype" },
        { "(ccc (fn (k) (k)))", "wrong-no-args" },
        { "(set \\a 'b)", "unfindable" },
        { "(err 'boom)", "boom" },
    };
    // The expected text joins two prefixes: evaluate adds the first, and the second is part of the
    // evaluator's message. All rows use the same kernel, so it must also remain usable after each
    // error.
    for (auto const& row : cases)
        EXPECT_EQ(evaluate(row.form), std::string("error: Bel evaluator: ") + row.expected) << row.form;
}
