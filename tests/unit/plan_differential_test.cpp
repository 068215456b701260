// Plans against the Bel-level evaluator: every form of a corpus, and a few
// hundred random forms, evaluated as top-level forms in an evaluator that
// plans and in one restored with VORL_AOT_DISABLE, must print the same value
// or fail with the same text, and write the same bytes, also after changes
// to the library that the plans' guards must notice. The corpus says which
// forms the untouched library plans, so that a planner that quietly stops
// planning fails here too.
#include "twins.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <span>
#include <vector>

namespace vorl {
namespace {

using testing_support::fresh_library;
using testing_support::Twins;

// Drives the checks in run_corpus. Plan demands that plan_for returns a plan and that running it
// gives a value; Bel demands that it returns none; Either skips both checks, so the row is judged
// just by comparing what the two evaluators answer.
enum class Expect {
    Plan,   // planned, and the plan runs to a value
    Bel,    // no plan: the Bel-level evaluator answers
    Either, // planned or not; a plan may fail (an error, too many arguments)
};

// One row of a corpus. A row written with two initialisers leaves `again` false, and run_corpus
// then skips it whenever it is called without plan checks. A new row whose plan rests on a library
// name that a test changes should therefore set `again`, or that change is never tried on it.
struct Entry {
    char const* form;
    Expect expect;
    // Also run after each change to the library: the forms whose plans
    // depend on a guard. The rest run once, the arithmetic and printing ones
    // being slow to interpret.
    bool again { false };
};

// Definitions both evaluators get first.
constexpr char const* SETUP[] = {
    "(set xs '(a b c))",
    "(set n3 '(t t t))",
    "(set gb 'v)",
    "(def pick (a b) (if a a b))",
    "(def first-of (x) (car x))",
    "(def wrap (x) (list x x))",
    "(def swap2 (a b) (join b a))",
    "(def spin (n) (if n (spin (cdr n)) 'done))",
    "(def grow (n) (if n (join t (grow (cdr n))) nil))",
    "(def count-up (n acc) (if n (count-up (cdr n) (join t acc)) acc))",
    "(def two () 'two)",
    "(def even-length (n) (if n (odd-length (cdr n)) t))",
    "(def odd-length (n) (if n (even-length (cdr n)) nil))",
    "(def kind (x) (pcase x symbol 'sym char 'chr stream 'str number 'num 'other))",
    "(def sort-of (x) (pcase x symbol 'sym char 'chr 'other))",
    "(def rest-args args args)",
    "(def optional (a (o b 'd)) (list a b))",
    "(def typed ((t x pair)) x)",
    "(set captured (let y 'captured (fn (x) y)))",
    "(def uses-global () xs)",
    "(def shadow (xs) (uses-global))",
    "(mac swap-args (a b) (list 'list b a))",
    "(def say (x) (prn x) x)",
    "(set same-list list)",
    "(set kvs '((a . 1) (b . 2) (\\c . 3)))",
};

// The rows run in order on one pair of evaluators, so a row must not leave behind a definition or
// a changed global that a later row would see. Several rows come in pairs that mark a border of
// the planner: `(let car 'x car)` uses the shadowing name as a value and plans, while `(let car
// (fn (x) 'local) (car 'a))` calls it and must not.
constexpr Entry CORPUS[] = {
    { "(car '(a b))", Expect::Plan, true },
    { "(cdr '(a b))", Expect::Plan },
    { "(cdr \"ab\")", Expect::Plan },
    { "(join 'a 'b)", Expect::Plan },
    { "(id 'a 'a)", Expect::Plan },
    { "(id '(a) '(a))", Expect::Plan },
    { "(type \\a)", Expect::Plan },
    { "(type nil)", Expect::Plan },
    { "(type car)", Expect::Plan },
    { "(car)", Expect::Plan },
    { "(car 'a)", Expect::Either, true },
    { "(cdr 5)", Expect::Either },
    { "(join 'a 'b 'c)", Expect::Either, true },
    { "(car '(a) 'b)", Expect::Either },
    { "(car (car (car '(((a))))))", Expect::Plan },
    { "(quote a)", Expect::Plan, true },
    { "(quote a b)", Expect::Bel },
    { "\"abc\"", Expect::Plan },
    { "5", Expect::Plan },
    { "(if (car xs) 'yes 'no)", Expect::Plan, true },
    { "(if nil 'yes 'no)", Expect::Plan },
    { "(if 'a 'b)", Expect::Bel },
    { "(if)", Expect::Bel },
    { "(if nil 'a nil 'b 'c)", Expect::Bel },
    { "(let x '(p q) (cdr x))", Expect::Plan, true },
    { "(let x (car xs) (let y (cdr xs) (join y x)))", Expect::Plan, true },
    { "(let x 'outer (let x (join x x) x))", Expect::Plan },
    { "(let car 'x car)", Expect::Plan, true },
    { "(let if 'y (if if 'then 'else))", Expect::Plan, true },
    { "(let car (fn (x) 'local) (car 'a))", Expect::Bel, true },
    { "(let list (fn args 'z) (list 1))", Expect::Bel, true },
    { "(let fn 1 fn)", Expect::Bel },
    { "(let x 'p)", Expect::Bel },
    { "(let (a b) '(1 2) a)", Expect::Plan },
    { "(let t 1 t)", Expect::Bel },
    { "(let x 'a 'b 'c)", Expect::Bel },
    { "(list)", Expect::Plan },
    { "(list 'a (car xs) \"s\" 3)", Expect::Plan },
    { "(list 'a (car xs) \"s\")", Expect::Plan, true },
    { "(pick nil 'b)", Expect::Plan, true },
    { "(pick 'a)", Expect::Bel },
    { "(first-of xs)", Expect::Plan },
    { "(first-of 'a)", Expect::Either, true },
    { "(wrap (swap2 'a 'b))", Expect::Plan, true },
    { "(spin xs)", Expect::Plan, true },
    { "(spin 'a)", Expect::Either },
    { "(grow n3)", Expect::Bel, true },
    { "(count-up n3 nil)", Expect::Plan, true },
    { "(two)", Expect::Plan },
    { "(two 'extra)", Expect::Bel },
    { "(even-length n3)", Expect::Bel },
    { "(kind 'a)", Expect::Plan, true },
    { "(kind \\a)", Expect::Plan, true },
    { "(kind 5)", Expect::Plan },
    { "(kind \"s\")", Expect::Plan },
    { "(kind nil)", Expect::Plan },
    { "(pcase (car xs) symbol 'sym 'other)", Expect::Plan, true },
    { "(pcase xs)", Expect::Bel },
    { "(pcase 'a atom 1)", Expect::Bel },
    { "(rest-args 1 2)", Expect::Bel },
    { "(optional 'a)", Expect::Bel },
    { "(typed '(a))", Expect::Bel },
    { "(typed 'a)", Expect::Bel },
    { "(captured 'x)", Expect::Bel },
    { "(shadow 'local)", Expect::Plan, true },
    { "(swap-args 'a 'b)", Expect::Bel },
    { "(no-such-function 'a)", Expect::Bel },
    { "(car no-such-variable)", Expect::Bel },
    { "(apply or '(nil nil c d))", Expect::Plan, true },
    { "(apply or '())", Expect::Plan },
    { "(apply or '(nil (a b)))", Expect::Plan, true },
    { "(apply or xs)", Expect::Bel },
    { "(apply and '(a))", Expect::Bel },
    { "(and 'a 'b)", Expect::Bel },
    { "(or nil 'b)", Expect::Bel },
    { "(where xs)", Expect::Bel },
    { "(xar (list 'a) 'b)", Expect::Bel },
    { "((fn (x) x) 'a)", Expect::Bel },
    { "(vorl-branch 'a 'b 'c)", Expect::Bel },
    { "(say 'hello)", Expect::Bel },
    { "(let x (say 'once) x)", Expect::Bel },
    { "(/ 1 0)", Expect::Either },
    { "(+ 1 2)", Expect::Plan },
    { "(map car '((a) (b)))", Expect::Plan, true },
    { "(map (fn (x) (car x)) '((a) (b) (c)))", Expect::Plan, true },
    { "(map join xs n3)", Expect::Plan, true },
    { "(map (fn (a b) (join b a)) xs '(1 2))", Expect::Plan },
    { "(map first-of '((a) (b)))", Expect::Plan, true },
    { "(map (fn (a b c) (list a b c)) xs xs xs)", Expect::Plan },
    { "(map pick xs xs xs)", Expect::Bel },
    { "(map (fn (x) (say x)) xs)", Expect::Bel },
    { "(map car 'a)", Expect::Either, true },
    { "(map car '((a) . b))", Expect::Either },
    { "(map car)", Expect::Bel },
    { "(map car nil)", Expect::Plan },
    { "(find (fn (x) (id x 'b)) xs)", Expect::Plan, true },
    { "(find (fn (x) (id x 'z)) xs)", Expect::Plan },
    { "(find (fn (x) x) 'a)", Expect::Either, true },
    { "(find no xs)", Expect::Bel },
    { "(find (fn (x) x))", Expect::Bel },
    { "(ccc (fn (k) (k 'a)))", Expect::Plan },
    { "(catch (throw 'a) (say 'never))", Expect::Plan },
    { "(do (say 'done) t)", Expect::Bel },
    { "(= (car xs) 'a)", Expect::Plan, true },
    { "(= 'b (car xs))", Expect::Plan },
    { "(= nil (cdr '(a)))", Expect::Plan, true },
    { "(= \\a (car \"ab\"))", Expect::Plan },
    { "(= gb 'v)", Expect::Plan },
    { "(= '(a) '(a))", Expect::Bel },
    { "(= 1 1)", Expect::Bel, true },
    { "(= 'a)", Expect::Bel },
    { "(= 'a 'a 'a)", Expect::Bel },
    { "(do (car xs) t)", Expect::Plan, true },
    { "(do (cdr xs) \\z)", Expect::Plan },
    { "(do (spin xs) nil)", Expect::Plan, true },
    { "(do (car xs) 'a)", Expect::Bel },
    { "(do (car 'a) t)", Expect::Either, true },
    { "(do (say 'once) (say 'twice) t)", Expect::Bel },
    { "(append xs '(d))", Expect::Plan, true },
    { "(append xs n3 xs)", Expect::Plan },
    { "(append)", Expect::Plan },
    { "(append 'a xs)", Expect::Either, true },
    { "(cons 'a 'b xs)", Expect::Plan, true },
    { "(cons 'a)", Expect::Plan },
    { "(same-list 'a (car xs))", Expect::Plan, true },
    { "(get 'b kvs)", Expect::Plan, true },
    { "(get \\c kvs)", Expect::Plan },
    { "(get 'z kvs)", Expect::Plan },
    { "(get (car xs) kvs id)", Expect::Plan, true },
    { "(get 'a kvs =)", Expect::Bel },
    { "(get '(a) '(((a) . 1)))", Expect::Bel, true },
    { "(get (car xs) kvs)", Expect::Bel },
    { "(err 'oops)", Expect::Bel },
};

// Definitions and corpus of the scope and control shapes: destructuring let,
// let bodies that fill a fresh list, pcase branches, top-level ccc and catch.
constexpr char const* SCOPES_SETUP[] = {
    "(def unpack (x) (let (a b c) x (list c b a)))",
    "(def split-pair (x) (let (a . b) x (join b a)))",
    "(def deep (x) (let ((a b) (c)) x (list a b c)))",
    "(def fill (x y) (let l (list x x x) (set (cadr l) y) l))",
    "(def count-pairs (xs n) (if xs (let (a . rest) xs (count-pairs rest (join t n))) n))",
};

// These rows need the definitions of SETUP as well as SCOPES_SETUP, since they use `xs` and `say`.
// Values that do not fit their pattern are marked Either, because a plan may exist and then fail,
// as for `(let (a b) '(p) a)`. Stores into a fresh list plan when the place exists: `(cadr x)` of
// a three-element list does, but of a one-element list it must go to the interpreter.
constexpr Entry SCOPES_CORPUS[] = {
    { "(let (a b) '(p q) (join b a))", Expect::Plan, true },
    { "(let (a b) '(p) a)", Expect::Either, true },
    { "(let (a b) '(p q r) a)", Expect::Either },
    { "(let (a b) 'p a)", Expect::Either, true },
    { "(let (a b) nil a)", Expect::Either },
    { "(let (a . b) xs (list b a))", Expect::Plan },
    { "(let (a . b) 'p a)", Expect::Either },
    { "(let (a nil c) '(p nil r) (list a c))", Expect::Plan },
    { "(let (a nil c) '(p q r) (list a c))", Expect::Either },
    { "(let ((a b) c) '((p q) r) (list c b a))", Expect::Plan },
    { "(let ((a b) c) '(p r) (list c b a))", Expect::Either },
    { "(let ((a b) c) '((p) r) c)", Expect::Either },
    { "(let (x y) '(p q) (let (z) (list y) (list z x)))", Expect::Plan },
    { "(let (a b) \"ab\" (list b a))", Expect::Plan },
    { "(let (a b) (list 'p (car xs)) (if a b a))", Expect::Plan },
    { "(let (a car) '(p q) car)", Expect::Bel },
    { "(let (a a) '(p q) a)", Expect::Bel },
    { "(let (a (o b 'd)) '(p) (list a b))", Expect::Bel },
    { "(let (a (t b pair)) '(p (q)) b)", Expect::Bel },
    { "(let (a b) '(p q) a b)", Expect::Bel },
    { "(let (a b) (say '(p q)) a)", Expect::Bel },
    { "(unpack '(p q r))", Expect::Plan, true },
    { "(unpack '(p q))", Expect::Either },
    { "(unpack '(p q r s))", Expect::Either },
    { "(unpack 'p)", Expect::Either },
    { "(unpack \"abc\")", Expect::Plan },
    { "(split-pair xs)", Expect::Plan },
    { "(split-pair nil)", Expect::Either },
    { "(deep '((p q) (r)))", Expect::Plan },
    { "(deep '((p q) (r s)))", Expect::Either },
    { "(deep '((p q)))", Expect::Either },
    { "(count-pairs xs nil)", Expect::Plan },
    { "(map (fn (car) (unpack car)) (list cdr))", Expect::Plan, true },
    { "(map (fn (cdr) (split-pair cdr)) (list xs '(p q)))", Expect::Plan },
    { "(map (fn (err) (deep err)) '(((a b) (c)) ((d e) (f))))", Expect::Plan },
    { "(map (fn (type) (unpack type)) (list xs))", Expect::Plan },
    { "(let x (list 'a 'b) (set (car x) 'c) x)", Expect::Plan, true },
    { "(let x (list 'a 'b) (set (cdr x) 'c) x)", Expect::Plan },
    { "(let x (list 'a 'b 'c) (set (cadr x) 'z) x)", Expect::Plan, true },
    { "(let x (list 'a 'b 'c) (set (car (cdr (cdr x))) 'z) x)", Expect::Plan },
    { "(let x (list 'a 'b 'c) (set (cdr (cdr x)) xs) x)", Expect::Plan },
    { "(let x (list 'a 'b) (set (car x) (car xs)) (cdr x))", Expect::Plan },
    { "(let x (list 'a) (set (cadr x) 'c) x)", Expect::Bel },
    { "(let x (list) (set (car x) 'c) x)", Expect::Bel },
    { "(let x (list 'a 'b) (set (car x) 'c (cdr x) 'd) x)", Expect::Bel },
    { "(let x (list 'a 'b) (set (car x) (say 'c)) x)", Expect::Bel },
    { "(let x (list 'a 'b) (set (car x) (cadr x)) x)", Expect::Plan, true },
    { "(let x (list 'a 'b) (set (cdr x) 'x) (list x 'x))", Expect::Plan },
    { "(let a (let x (list 'a) (set (car x) 'z) x) (list a (id a (let x (list 'a) (set (car x) 'z) x))))",
        Expect::Plan },
    { "(fill 'a 'b)", Expect::Plan },
    { "(say (fill 'a 'b))", Expect::Bel },
    { "(map (fn (car) (fill car 'z)) '(p q))", Expect::Plan, true },
    { "(pcase 'a symbol 'sym char 'chr 'other)", Expect::Plan },
    { "(pcase \\a symbol 'sym char 'chr 'other)", Expect::Plan },
    { "(pcase \"a\" symbol 'sym char 'chr 'other)", Expect::Plan },
    { "(pcase 5 number 'num stream 'str)", Expect::Plan },
    { "(pcase '(p) number 'num stream 'str)", Expect::Plan },
    { "(pcase 'a char 'chr)", Expect::Plan },
    { "(pcase 'a symbol (let (x y) '(p q) y) 'other)", Expect::Plan, true },
    { "(pcase 'a symbol 'sym pair 'pair)", Expect::Bel },
    { "(ccc (fn (k) (k 5)))", Expect::Plan },
    { "(ccc (fn (k) (k nil)))", Expect::Plan },
    { "(ccc (fn (k) (do (k 'a) (say 'never))))", Expect::Plan, true },
    { "(ccc (fn (k) (do (do (k \\a)))))", Expect::Plan },
    { "(ccc (fn (k) (dyn throw k (throw 'b))))", Expect::Plan },
    { "(ccc (fn (k) (do (say 'first) (k 'a))))", Expect::Bel },
    { "(ccc (fn (k) (k (car xs))))", Expect::Bel },
    { "(ccc (fn (k) (k 1) (say 'b)))", Expect::Bel },
    { "(ccc (fn (k j) (k 1)))", Expect::Bel },
    { "(catch (throw 'a))", Expect::Plan },
    { "(catch (throw 5) (say 'never))", Expect::Plan, true },
    { "(catch (do (throw t) (say 'never)))", Expect::Plan },
    { "(catch (say 'first) (throw 'a))", Expect::Bel, true },
    { "(catch 'a)", Expect::Bel },
    { "(catch)", Expect::Bel },
};

// Calls on a list, text or numbers known when the plan is made: sort, read
// of a literal text, nof, and real arithmetic and order. Interpreted
// arithmetic is slow, so few of these run again after each change.
constexpr char const* KNOWN_SETUP[] = {
    "(set nums '(5 3 9 3 0 12))",
    "(set words '(\"ccc\" \"a\" \"bb\" \"d\" nil \"ee\"))",
    "(set txt \"(q [r _])\")",
    "(set n4 4)",
    "(set third 1/3)",
};

// The border here is whether an argument is known beforehand: `(sort < nums)` reads a global and
// plans, while `(sort < (list 3 1 2))` builds its list at run time and must not. The `again` marks
// have a second use: KnownValuesAfterLibraryChanges fails outright if one of its changes finds no
// marked row that contains its text, so check that test before removing a mark.
constexpr Entry KNOWN_CORPUS[] = {
    { "(sort < '(3 1 2 10 0 3))", Expect::Plan, true },
    { "(sort > '(3 1 2 2 7))", Expect::Plan, true },
    { "(sort (of < len) words)", Expect::Plan, true },
    { "(sort (of > len) words)", Expect::Plan },
    { "(sort < nums)", Expect::Plan },
    { "(sort < nil)", Expect::Plan },
    { "(sort <= '(2 1))", Expect::Bel },
    { "(sort < '(1 1/2))", Expect::Bel },
    { "(sort (of < len) '(a b))", Expect::Bel },
    { "(sort < (list 3 1 2))", Expect::Bel },
    { "(let < > (sort < '(1 2)))", Expect::Bel },
    { "(read (list \"(a b)\"))", Expect::Plan, true },
    { "(read (list \"'x\"))", Expect::Plan },
    { "(read (list \"[f _]\"))", Expect::Plan },
    { "(read (list \"a b\"))", Expect::Plan },
    { "(read (list \"  (x\ty)\"))", Expect::Plan },
    { "(read (list txt))", Expect::Plan, true },
    { "(read (list \" \"))", Expect::Either },
    { "(read (list \"(a\"))", Expect::Either },
    { "(read (list \")\"))", Expect::Either },
    { "(read (list \"12\"))", Expect::Bel },
    { "(read (list \"\"))", Expect::Bel },
    { "(nof 2 'a)", Expect::Plan, true },
    { "(nof 0 'a)", Expect::Plan },
    { "(nof 1 (car xs))", Expect::Plan },
    { "(nof 1 (nof 2 'c))", Expect::Plan },
    { "(nof 1 (car 'a))", Expect::Either },
    { "(nof 3)", Expect::Bel },
    { "(nof 1/2 'a)", Expect::Bel },
    { "(+ 1/2 1/3)", Expect::Plan, true },
    { "(+ 0 0)", Expect::Plan },
    { "(/ 3 4)", Expect::Plan },
    { "(/ 0 5)", Expect::Plan },
    { "(/ 6 4)", Expect::Plan },
    { "(/ 1 0)", Expect::Either, true },
    { "(/ 0 0)", Expect::Either },
    { "(+ 1.5 2.25)", Expect::Plan },
    { "(/ 1 0.5)", Expect::Plan },
    { "(+ (/ 1 3) (/ 2 3))", Expect::Plan },
    { "(+ third third)", Expect::Plan },
    { "(< 1/3 0.33)", Expect::Plan, true },
    { "(> 2 2)", Expect::Plan },
    { "(<= 2 2)", Expect::Plan },
    { "(>= 1/2 0.5)", Expect::Plan },
    { "(< (+ 1/2 1/3) 1)", Expect::Plan },
    { "(+ 1/30 1/31)", Expect::Either },
    { "(/ 25 1/25)", Expect::Either },
    { "(< 25 1/25)", Expect::Either },
    { "(+ -1 2)", Expect::Bel },
    { "(- 3 1)", Expect::Bel },
    { "(+ 1 2 3)", Expect::Bel },
    { "(< (< 1 2) 3)", Expect::Bel },
};


#if defined(__SANITIZE_ADDRESS__)
// The compiler defines the macro when AddressSanitizer is on. Turning it into a constant lets
// Sampler choose with an ordinary expression, so both choices are compiled in either build.
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// Which rows of a test are compared with the interpreting evaluator. Release
// builds compare every row. Sanitizer builds look for memory faults: every
// row still runs planned (and its plan is checked), but only every Nth row,
// counted across the test, also runs interpreted, the Nth given by the test
// or, in a test that samples, by VORL_PLAN_DIFFERENTIAL_EVERY (1 compares
// every row there too).
class Sampler {
public:
    // The build's default is set first and the environment variable is applied over it. A test
    // that passes 1 asks for a full comparison, and the variable cannot weaken that.
    explicit Sampler(size_t sanitized_every)
        : m_every(SANITIZED ? sanitized_every : 1)
    {
        char const* text = std::getenv("VORL_PLAN_DIFFERENTIAL_EVERY");
        // strtoul gives 0 for text that does not start with a number, and take() divides by this
        // value. The lower bound of 1 turns such text, or a plain 0, into comparing all rows.
        if (text && sanitized_every > 1)
            m_every = std::max<size_t>(1, std::strtoul(text, nullptr, 10));
    }

    // Each call counts one row, so it must be called exactly once per row that is run. The count
    // starts at 0, which means the first row is taken: with an interval of 4, rows 0, 4, 8 and so
    // on.
    bool take() { return m_index++ % m_every == 0; }

private:
    // Must stay at least 1, since it is the divisor in take().
    size_t m_every;
    // Lives as long as the sampler, not as long as one corpus. Passing the same sampler to several
    // run_corpus calls therefore continues the count instead of starting again at the first row.
    size_t m_index { 0 };
};

// Compares every row.
Sampler every_row() { return Sampler(1); }

// With check_plans the whole corpus runs and the Expect column is enforced; without it, just the
// rows marked `again` run and the column is ignored. The sampler is taken by reference so that the
// caller's count goes on from one corpus to the next.
void run_corpus(Twins& pair, bool check_plans, std::span<Entry const> corpus, Sampler& sample)
{
    // Rows passed over by the `again` test leave the loop body before take() is reached, so they
    // do not use up a place in the sample.
    for (auto const& entry : corpus) {
        if (!check_plans && !entry.again)
            continue;
        // The plan is examined before the row is run for comparison, on a form read separately for
        // this purpose. Sampling has no part in it: a row that is left out of the interpreted
        // comparison still has its expectation checked.
        if (check_plans && entry.expect != Expect::Either) {
            auto& evaluator = pair.planned();
            Value form = MUST(document::read_one(evaluator, entry.form));
            auto plan = evaluator.plan_for(form);
            if (entry.expect == Expect::Bel) {
                // Dereferencing `plan` here is sound because the streamed operands of a gtest
                // expectation are evaluated just when it fails, and this one fails exactly when
                // there is a plan.
                EXPECT_FALSE(plan) << entry.form << " planned as " << testing_support::plan_text(evaluator, *plan);
            } else if (!plan) {
                // A non-fatal failure, so the loop goes on: the form is still run below and the
                // remaining rows are still reported in the same test run.
                ADD_FAILURE() << entry.form << " has no plan";
            } else {
                // Plans change nothing, so this extra run is unseen.
                auto ran = evaluator.runtime_form(*plan);
                // The message is read from the error on failure alone, when `ran` does hold an
                // error. A row marked Plan must not fail at run time; a form whose plan may end in
                // an error belongs under Either.
                EXPECT_TRUE(ran.ok()) << entry.form << ": " << ran.error().message;
            }
        }
        // A row that is not sampled reaches just the planning evaluator. The two would drift apart
        // if such a row changed a global, which is another reason why corpus rows must leave no
        // lasting effect.
        if (sample.take())
            pair.both(entry.form);
        else
            pair.planned_only(entry.form);
    }
}

// The form for callers that do not sample: its sampler has an interval of 1, so each row that runs
// is compared in any build. Left without a corpus argument, it runs CORPUS.
void run_corpus(Twins& pair, bool check_plans, std::span<Entry const> corpus = CORPUS)
{
    Sampler all = every_row();
    run_corpus(pair, check_plans, corpus, all);
}

// Gives a new pair with the common definitions in place. They go through both(), because the two
// evaluators have to hold the same globals before any comparison means something. Tests that alter
// the library call this again for a clean start instead of undoing their changes.
Twins prepared()
{
    Twins pair;
    for (char const* form : SETUP)
        pair.both(form);
    for (char const* form : SCOPES_SETUP)
        pair.both(form);
    return pair;
}

// The base case, with the library untouched, and the place where the Expect column of these two
// corpora is enforced. The second corpus runs in the same pair, after all rows of the first.
TEST(PlanDifferential, Corpus)
{
    Twins pair = prepared();
    run_corpus(pair, true);
    run_corpus(pair, true, SCOPES_CORPUS);
}

// Changes to the library made before the corpus runs. Most keep the meaning
// of the name and change only its value, so that the corpus still runs.
struct Perturbation {
    // Shown by SCOPED_TRACE in each failure of the change, since the failing form alone would not
    // say which change was in force.
    char const* name;
    // Run in order, and later forms may rely on earlier ones: "car and back" first saves `car`,
    // then replaces it, then puts the saved value back.
    std::vector<char const*> forms;
};

// Plan expectations are not checked here, because after a change the planner may rightly give up a
// plan it made before. What must hold is that both evaluators still agree, whether the planning
// one replans, falls back to interpreting or keeps a plan that the change does not touch.
TEST(PlanDifferential, CorpusAfterLibraryChanges)
{
    // The rows cover different ways for a guard to be tested. The first two give a name a new
    // meaning, so a stale plan would show as a wrong answer: `(car '(a b))` must become `fake`.
    // Many others wrap the old value, so the answers stay and the path to them changes. The
    // "library cell" row writes back into the value of `car` what it already holds, a store
    // without a visible effect.
    Perturbation const perturbations[] = {
        { "map", { "(set map (fn (f xs) 'mine))" } },
        { "car", { "(set car (fn (x) 'fake))" } },
        { "car and back", { "(set saved-car car)", "(set car (fn (x) 'fake))", "(set car saved-car)" } },
        { "some", { "(let old some (set some (fn (f xs) (old f xs))))" } },
        { "reduce", { "(let old reduce (set reduce (fn (f xs) (old f xs))))" } },
        { "fn", { "(let old fn (mac fn args (cons old args)))" } },
        { "do", { "(let old do (mac do args (cons old args)))" } },
        { "list", { "(let old list (set list (fn args (apply old args))))" } },
        { "locfns", { "(set locfns (cons (list (fn (f) nil) (fn args nil)) locfns))" } },
        { "symbol", { "(set symbol (fn (x) (id (type x) 'symbol)))" } },
        { "a public form", { "(set forms (cons (cons 'public-form (fn args 'x)) forms))" } },
        { "a public if in place", { "(xdr forms (cons (cons 'if (fn args 'x)) (cdr forms)))" } },
        { "a library cell", { "(let c (cdr (get 'car globe)) (xar c (car c)))" } },
        { "pick", { "(def pick (a b) (if b b a))" } },
        { "=", { "(let old = (set = (fn args (apply old args))))" } },
        { "cons", { "(let old cons (set cons (fn args (apply old args))))" } },
        { "find", { "(let old find (set find (fn (f xs) (old f xs))))" } },
        { "join", { "(let old join (set join (fn (a b) (old a b))))" } },
    };
    // The rows compared under the sanitizers shift from one change to the
    // next, so that together the changes compare most rows.
    Sampler sample(4);
    // The sampler stands outside this loop, so its count carries over from one change to the next.
    for (auto const& perturbation : perturbations) {
        SCOPED_TRACE(perturbation.name);
        // A new pair for each change, because a changed library name stays changed in its
        // evaluator and the next change would otherwise be tested on top of it.
        Twins pair = prepared();
        // The change comes after the setup definitions on purpose. Functions such as `first-of`
        // then already exist when `car` is replaced, and must notice it. The "pick" row also
        // depends on this order: run before the setup, its new definition would be overwritten by
        // the one in SETUP.
        for (char const* form : perturbation.forms)
            pair.both(form);
        run_corpus(pair, false, CORPUS, sample);
        run_corpus(pair, false, SCOPES_CORPUS, sample);
    }
}

// Builds on prepared() because the known-value rows and the random nof bodies also use `xs`, which
// SETUP defines.
Twins prepared_known()
{
    Twins pair = prepared();
    for (char const* form : KNOWN_SETUP)
        pair.both(form);
    return pair;
}

// The sampling interval thins out just the interpreted runs. All rows of KNOWN_CORPUS still run in
// the planning evaluator and have their plan expectation checked.
TEST(PlanDifferential, KnownValuesCorpus)
{
    Twins pair = prepared_known();
    // Interpreted arithmetic is slowest under the sanitizers.
    Sampler sample(12);
    run_corpus(pair, true, KNOWN_CORPUS, sample);
}

TEST(PlanDifferential, KnownValuesAfterLibraryChanges)
{
    // Each change runs again only the entries that call what it changed:
    // their interpreted runs take seconds each.
    struct Change {
        // Names the change in failure messages. It plays no part in choosing rows; `touched` does
        // that.
        char const* name;
        // Evaluated in both evaluators after the setup. The forms wrap the old value or rewrite a
        // cell with its own content, so a row that answers differently afterwards points at the
        // planner and not at a new meaning.
        char const* form;
        // Pieces of text looked up in the rows, not names of functions. `(sort (of < len) words)`
        // is found by "(sort ", "(of " and "len)", but not by "(sort <". The trailing space in "(<
        // " keeps it from matching `(<= 2 2)`.
        std::vector<char const*> touched;
    };
    // A row's pieces of text need not contain the changed name: the change to `rand` reruns the
    // nof rows, although none of them mentions `rand`. When adding a change, list the text of the
    // forms that depend on it, and make sure that at least one such row is marked `again`.
    Change const changes[] = {
        { "<", "(let old < (set < (fn args (apply old args))))", { "(sort <", "(< " } },
        { ">", "(let old > (set > (fn args (apply old args))))", { "(sort >" } },
        { "+", "(let old + (set + (fn args (apply old args))))", { "(+ " } },
        { "len", "(let old len (set len (fn (x) (old x))))", { "len)" } },
        { "of", "(let old of (set of (fn (f g) (old f g))))", { "(of " } },
        { "sort", "(let old sort (set sort (fn (f xs) (old f xs))))", { "(sort " } },
        { "read", "(let old read (set read (fn args (apply old args))))", { "(read " } },
        { "list", "(let old list (set list (fn args (apply old args))))", { "(list " } },
        { "nof", "(let old nof (mac nof args (cons old args)))", { "(nof " } },
        { "rand", "(let old rand (set rand (fn (n) (old n))))", { "(nof " } },
        { "a library cell", "(let c (cdr (get '< globe)) (xar c (car c)))", { "(< " } },
    };
    // A changed name makes the planning evaluator interpret too, so under the
    // sanitizers a row left out of the sample does not run at all: every
    // 6th row, counted across the changes, and the changes it falls in.
    Sampler sample(6);
    for (auto const& change : changes) {
        SCOPED_TRACE(change.name);
        // Counts the matching rows before sampling. The assertion below can then tell a change
        // that matches nothing from one whose rows merely fell outside the sample.
        size_t touching = 0;
        std::vector<Entry> entries;
        for (auto const& entry : KNOWN_CORPUS) {
            std::string_view form = entry.form;
            for (char const* touched : change.touched) {
                if (entry.again && form.find(touched) != std::string_view::npos) {
                    ++touching;
                    // Called for matching rows alone, so the interval counts rows that would
                    // really run and not the whole corpus.
                    if (sample.take())
                        entries.push_back(entry);
                    // One match is enough. Without leaving the loop, a row containing two of the
                    // pieces would be counted and run twice, and would use up two places in the
                    // sample.
                    break;
                }
            }
        }
        // Catches a piece of text that no longer occurs in any marked row, for instance after the
        // corpus was reworded. The change would otherwise pass without having been tested.
        ASSERT_GT(touching, 0u);
        // Nothing was sampled for this change, so no evaluators are set up for it.
        if (entries.empty())
            continue;
        Twins pair = prepared_known();
        pair.both(change.form);
        // The collected rows all have `again` set, so none is skipped although plan checks are
        // off. They were sampled while being collected, and this overload therefore compares each
        // of them.
        run_corpus(pair, false, entries);
    }
}

// Fills the global environment far beyond what the planner looks through, then checks two things:
// that answers still agree, and which forms still plan. The corpora run without plan checks
// because setup definitions such as `kind` are by then too far back to be planned.
TEST(PlanDifferential, CorpusAfterSixHundredDefinitions)
{
    Twins pair = prepared();
    // Each value is a function written out as a literal closure, and the remainder varies the
    // bodies. For example, 599 % 7 is 4, so `(user-599 'a)` gives the pair `(a . 4)`, while
    // `(user-0 'a)` gives `(a . 0)`.
    for (int index = 0; index < 600; ++index)
        pair.both("(set user-" + std::to_string(index) + " '(lit clo nil (x) (join x " + std::to_string(index % 7) + ")))");
    pair.both("(user-599 'a)");
    pair.both("(user-0 'a)");
    run_corpus(pair, false);
    run_corpus(pair, false, SCOPES_CORPUS);
    // The library's cells stand before the program's, so plans of library
    // shapes still find them; a program's own globals go in after them,
    // newest first, and those past the 512th cell are not planned.
    auto& evaluator = pair.planned();
    // The first three use library names, the last one the newest program global, which stands
    // first among the program's own.
    for (char const* form : { "(car '(a b))", "(let x 'p (if x (list x) nil))", "(apply or '(nil b))", "(user-599 'a)" })
        EXPECT_TRUE(evaluator.plan_for(MUST(document::read_one(evaluator, form)))) << form;
    // Both lie too far back: `user-0` has 599 newer definitions in front of it, and `kind` was
    // defined in the setup, before all 600. They must go unplanned, yet they still answer through
    // the interpreter.
    for (char const* form : { "(user-0 'a)", "(kind 'a)" })
        EXPECT_FALSE(evaluator.plan_for(MUST(document::read_one(evaluator, form)))) << form;
}

// A let body that stores into data that plans and expansions are made from
// (a definition's body, a quoted constant in a macro, a list a global holds)
// changes what the forms made from it answer next, as it does interpreted;
// a let that fills its own fresh list answers the same every time. Each
// probe runs twice in a row, the second time from the cached plan.
TEST(PlanDifferential, StoresFromLetBodies)
{
    Twins pair;
    // The long paths pick out the very lists that the definitions are made of. `body-of` is `(lit
    // clo nil nil (quote old))`; two cddr steps leave a list of its body, so `body` is the `(quote
    // old)` inside the function. For the macro, `(car (cddr mm))` is its closure, the same steps
    // reach `(quote (quote old))`, and cadr gives the inner `(quote old)`, which is what the macro
    // returns.
    for (char const* form : { "(def same (x) x)", "(def body-of () 'old)", "(set body (car (cddr (cddr body-of))))",
             "(mac mm () ''old)", "(def use-mm () (mm))", "(set mq (cadr (car (cddr (cddr (car (cddr mm)))))))",
             "(set shared (list 'p 'q))" })
        pair.both(form);
    // The probes are read once and the same form objects are evaluated again and again. Reading
    // the text anew each time would give new objects and defeat the purpose of meeting a plan made
    // earlier.
    std::vector<Twins::Forms> probes;
    for (char const* text : { "(body-of)", "(use-mm)", "(cdr shared)",
             "(let x (list 'a 'b 'c) (set (cadr x) 'z) x)", "(let x (list 'a 'b 'c) (set (cadr x) (car x)) x)" }) {
        probes.push_back(pair.read(text));
        // The second probe, `(use-mm)`, is left out of the plan check, so it may plan or not; its
        // answers are compared like the others. The test goes by position and must be adjusted if
        // probes are reordered or inserted before it.
        if (probes.size() != 2) {
            EXPECT_TRUE(pair.planned().plan_for(probes.back().planned)) << text;
        }
    }
    // The first entry stores nothing and so runs the probes once in the original state. The next
    // reaches `body` through `same`, after which `(body-of)` answers `new` and not `old`. The last
    // two shadow `list` with a function returning an existing list: the let looks as if it filled
    // a fresh one, but it alters the macro's constant, or turns `(cdr shared)` from `(q)` into
    // `(r)`.
    char const* const stores[] = {
        "(list 'none)",
        "(let x (same body) (set (cadr x) 'new) x)",
        "(let list (fn args mq) (let x (list) (set (cadr x) 'new) x))",
        "(let list (fn args shared) (let x (list) (set (cdr x) '(r)) x))",
    };
    // The stores add up, since all run in one pair. After each, all probes are evaluated again,
    // including those the store should leave alone.
    for (char const* store : stores) {
        pair.both(store);
        for (auto const& forms : probes) {
            pair.both(forms);
            pair.both(forms);
        }
    }
}

// Random destructuring lets: a pattern of names, nil elements, nested lists
// and dotted tails, and a value of the pattern's shape, now and then too
// short, too long or an atom at some level; deterministic for a seed.
class PatternMaker {
public:
    explicit PatternMaker(uint32_t seed)
        : m_random(seed)
    {
    }

    // Builds the pattern first, because making it fills m_names, from which the body and the outer
    // name are then drawn. The body lists as many names as the pattern has, picked with
    // repetition, so for `a` and `b` it may be `(list b b)`. A pattern of nothing but nil elements
    // has no names; the body is then `(list)` and the outer local is called x.
    std::string top()
    {
        // Names start again from "a" for each form. Without this, fresh() would go on counting and
        // the body could use names from an earlier pattern, which are not bound here.
        m_names.clear();
        // A depth of 2 allows lists nested two levels below the outermost one.
        Node node = list(2);
        std::string body = "(list";
        for (size_t index = m_names.size(); index > 0; --index)
            body += " " + m_names[pick(m_names.size())];
        body += ")";
        std::string value = "'" + value_of(node);
        // Sometimes the value comes from an outer local that a pattern
        // name shadows.
        if (pick(4) == 0)
            return "(let " + (m_names.empty() ? std::string("x") : m_names[0]) + " " + value + " (let "
                + text(node) + " " + (m_names.empty() ? std::string("x") : m_names[0]) + " " + body + "))";
        // The plain case, with the quoted value given directly, as in `(let (a b) '(p q) (list b
        // a))`. The other form reads `(let a '(p q) (let (a b) a (list b a)))`, where the value
        // must be taken from the outer `a` before the pattern binds the inner one.
        return "(let " + text(node) + " " + value + " " + body + ")";
    }

private:
    // One part of a pattern. The kind says which fields count: `name` for Name, `elements` and
    // `tail` for List, none for Nil.
    struct Node {
        enum class Kind { Name, Nil, List } kind;
        std::string name;
        // A vector of the type still being defined, which the standard allows for std::vector
        // since C++17.
        std::vector<Node> elements;
        std::string tail; // a dotted tail's name, or empty
    };

    // Needs a count of at least 1, because count - 1 would wrap around for 0. The standard leaves
    // the mapping from generator to range to the library, so a seed repeats its forms with the
    // same standard library but not necessarily with another.
    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(m_random); }

    // Returns a name not yet used in this pattern and records it. After the eight plain letters
    // the running count is added, so the ninth name is `a8` and the tenth `b9`. Names must differ,
    // since a pattern that binds a name twice is not planned, as the row `(let (a a) '(p q) a)`
    // requires.
    std::string fresh()
    {
        static char const* const pool[] = { "a", "b", "c", "d", "e", "f", "g", "h" };
        std::string name = pool[m_names.size() % 8];
        if (m_names.size() >= 8)
            name += std::to_string(m_names.size());
        m_names.push_back(name);
        return name;
    }

    Node list(int depth)
    {
        Node node { Node::Kind::List, {}, {}, {} };
        // One to three elements, never none; value_of relies on this when it takes one away.
        for (size_t count = 1 + pick(3); count > 0; --count) {
            size_t choice = pick(10);
            // At depth 0 all elements are names, which ends the recursion. Above that, six in ten
            // are names, one in ten is nil and three in ten are nested lists.
            if (choice < 6 || depth == 0)
                node.elements.push_back({ Node::Kind::Name, fresh(), {}, {} });
            else if (choice < 7)
                node.elements.push_back({ Node::Kind::Nil, {}, {}, {} });
            else
                node.elements.push_back(list(depth - 1));
        }
        if (pick(4) == 0)
            node.tail = fresh();
        return node;
    }

    // Writes the pattern as source text: elements `a` and nil with the tail `b` become `(a nil .
    // b)`.
    static std::string text(Node const& node)
    {
        switch (node.kind) {
        case Node::Kind::Name:
            return node.name;
        case Node::Kind::Nil:
            return "nil";
        case Node::Kind::List:
            break;
        }
        std::string result = "(";
        for (size_t index = 0; index < node.elements.size(); ++index)
            result += (index ? " " : "") + text(node.elements[index]);
        if (!node.tail.empty())
            result += " . " + node.tail;
        return result + ")";
    }

    std::string atom()
    {
        // Two of these are not atoms to the evaluator: `(r s)` and the string are lists with two
        // elements. Put where a nested pattern stands, they may even fit it, so a value with a
        // planned fault does not have to end in an error. The bound in the next line must match
        // the number of entries.
        static char const* const atoms[] = { "p", "q", "nil", "t", "\\c", "(r s)", "\"st\"" };
        return atoms[pick(7)];
    }

    // A value for [node]: its shape, with one level in twelve made too
    // short, too long or an atom.
    std::string value_of(Node const& node)
    {
        switch (node.kind) {
        case Node::Kind::Name:
            return atom();
        case Node::Kind::Nil:
            return pick(12) == 0 ? "p" : "nil";
        case Node::Kind::List:
            break;
        }
        // One draw decides for this level: 0 replaces the whole list, 1 drops the last element, 2
        // may add up to two more, and the other nine leave the shape as it is. Nested levels draw
        // for themselves, so a form can contain several faults.
        size_t fault = pick(12);
        if (fault == 0)
            return atom();
        // Cannot wrap around, as list() makes at least one element. Dropping the single element of
        // a short pattern gives `()`, so nil as a value is covered too.
        size_t count = node.elements.size() - (fault == 1 ? 1 : 0);
        std::string result = "(";
        for (size_t index = 0; index < count; ++index)
            result += (index ? " " : "") + value_of(node.elements[index]);
        // Under a dotted tail, extra items are no fault but what the tail gets bound to. The draw
        // can be 0, which leaves the tail with nil, or leaves a level chosen as too long
        // unchanged.
        if (fault == 2 || !node.tail.empty())
            for (size_t extra = pick(3); extra > 0; --extra)
                result += " " + atom();
        return result + ")";
    }

    // One generator feeds all draws, so an added, removed or reordered pick() changes all forms
    // that come after it, and with them the number of planned forms the test requires.
    std::mt19937 m_random;
    // The names of the current pattern in the order they were made. Its size also serves fresh()
    // as the counter for the next name.
    std::vector<std::string> m_names;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr int RANDOM_PATTERNS = 40;
#else
constexpr int RANDOM_PATTERNS = 200;
#endif

// Ill-fitting values still count toward the planned forms, since a plan may exist and fail when it
// runs.
TEST(PlanDifferential, RandomPatterns)
{
    Twins pair = prepared();
    PatternMaker maker(20261217);
    size_t planned = 0;
    for (int index = 0; index < RANDOM_PATTERNS; ++index) {
        std::string form = maker.top();
        auto& evaluator = pair.planned();
        if (evaluator.plan_for(MUST(document::read_one(evaluator, form))))
            ++planned;
        pair.both(form);
    }
    // With 200 patterns the limit is 200 * 3 / 4 = 150, so at least 151 must plan; with 40 it is
    // 30, so at least 31.
    EXPECT_GT(planned, RANDOM_PATTERNS * 3u / 4u) << planned;
}

// Random forms over a few globals, functions and locals, some of them
// shadowing library names; deterministic for a seed.
class FormMaker {
public:
    explicit FormMaker(uint32_t seed)
        : m_random(seed)
    {
    }

    // One form in ten applies `or` to a quoted list, a shape that expression() does not produce.
    // The rest are nested expressions that start without locals.
    std::string top()
    {
        if (pick(10) == 0)
            return "(apply or '(" + quoted_items() + "))";
        return expression(4, {});
    }

private:
    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(m_random); }

    // Gives zero to three items, each with a space in front. With none, the caller's text becomes
    // `(apply or '())`.
    std::string quoted_items()
    {
        static char const* const items[] = { "nil", "a", "(b c)", "t", "\\x" };
        std::string text;
        for (size_t count = pick(4); count > 0; --count)
            text += std::string(" ") + items[pick(5)];
        return text;
    }

    std::string leaf(std::vector<std::string> const& locals)
    {
        // `xs`, `n3` and `gb` come from SETUP, so the forms need a pair from prepared(). The
        // unbound name is there on purpose: it makes some forms fail, and both evaluators must
        // then give the same error text.
        static char const* const leaves[] = { "'a", "'b", "nil", "t", "\\c", "\"st\"", "7", "xs", "n3", "gb",
            "'(p q)", "'(nil)", "unbound-variable" };
        if (!locals.empty() && pick(2) == 0)
            return locals[pick(locals.size())];
        return leaves[pick(sizeof leaves / sizeof *leaves)];
    }

    // The depth drops by one at each level, which bounds the size of a form. `locals` is taken by
    // value, so a name added for the body of a let or fn is unknown to the neighbouring
    // subexpressions. The operands of `+` may be evaluated in any order, so another compiler can
    // draw other forms from the same seed.
    std::string expression(int depth, std::vector<std::string> locals)
    {
        if (depth == 0 || pick(4) == 0)
            return leaf(locals);
        auto sub = [&]() { return expression(depth - 1, locals); };
        // There are 24 outcomes for 23 labelled cases, so the default stands for exactly one of
        // them.
        switch (pick(24)) {
        case 0:
            return "(car " + sub() + ")";
        case 1:
            return "(cdr " + sub() + ")";
        case 2:
            return "(join " + sub() + " " + sub() + ")";
        case 3:
            return "(id " + sub() + " " + sub() + ")";
        case 4:
            return "(type " + sub() + ")";
        case 5:
            return "(if " + sub() + " " + sub() + " " + sub() + ")";
        case 6: {
            // `car`, `if` and `list` hide library names and `sort-of` hides a function of the
            // setup. Since the body may go on to write `(car ...)` as a call, these lets test
            // whether the planner notices that the operator is now a local.
            static char const* const names[] = { "x", "y", "car", "if", "list", "sort-of" };
            std::string name = names[pick(6)];
            // Must be drawn before the name is added. `sub` refers to `locals` itself and would
            // otherwise let the value use a name that is bound just in the body.
            std::string value = sub();
            locals.push_back(name);
            return "(let " + name + " " + value + " " + expression(depth - 1, locals) + ")";
        }
        case 7: {
            std::string text = "(list";
            for (size_t count = pick(4); count > 0; --count)
                text += " " + sub();
            return text + ")";
        }
        case 8:
            return "(pcase " + sub() + " symbol " + sub() + " char " + sub() + " " + sub() + ")";
        case 9:
            return "(pick " + sub() + " " + sub() + ")";
        case 10:
            return "(first-of " + sub() + ")";
        case 11:
            return "(wrap " + sub() + ")";
        case 12:
            return "(swap2 " + sub() + " " + sub() + ")";
        case 13:
            return "(sort-of " + sub() + ")";
        case 14:
            return "(spin " + sub() + ")";
        case 15:
            // One side is a leaf drawn without locals, so it is a literal or a global name, and
            // either side may have it. The corpus has such comparisons both planned and unplanned.
            return pick(2) ? "(= " + sub() + " " + leaf({}) + ")" : "(= " + leaf({}) + " " + sub() + ")";
        case 16: {
            // Mixes both sides of a border in the corpus: `(do (car xs) t)` must plan and `(do
            // (car xs) 'a)` must not.
            static char const* const tails[] = { "t", "nil", "\\d", "'a" };
            return "(do " + sub() + " " + tails[pick(4)] + ")";
        }
        case 17:
            return "(append " + sub() + " " + sub() + ")";
        case 18:
            return "(cons " + sub() + " " + sub() + ")";
        case 19:
            // Tried with and without an explicit `id`, because the corpus has `(get (car xs) kvs
            // id)` plan and the same call without `id` go to the interpreter.
            return pick(2) ? "(get " + sub() + " kvs)" : "(get " + sub() + " kvs id)";
        case 20:
            return "(map car " + sub() + ")";
        case 21:
        case 22: {
            // The list stands outside the fn, so it is drawn before `x` becomes a known local.
            std::string list = sub();
            locals.push_back("x");
            std::string head = pick(2) ? "map" : "find";
            return "(" + head + " (fn (x) " + expression(depth - 1, locals) + ") " + list + ")";
        }
        // Like `spin`, `count-up` takes the cdr of its first argument until that is nil or fails.
        // It ends for any form made here, as none of the shapes stores into a list and so no
        // circular one can arise.
        default:
            return "(count-up " + sub() + " " + sub() + ")";
        }
    }

    std::mt19937 m_random;
};

// Interpreting is several times slower under the sanitizers, whose run looks
// for memory faults rather than for differences: it takes fewer forms.
#if defined(__SANITIZE_ADDRESS__)
constexpr int RANDOM_FORMS = 40;
#else
// KnownValuesRandom derives its own count from this number by dividing by 20, which gives 10 forms
// here and 2 under the sanitizer. A value below 20 would leave that test with none.
constexpr int RANDOM_FORMS = 200;
#endif

TEST(PlanDifferential, RandomForms)
{
    Twins pair = prepared();
    FormMaker maker(20240611);
    size_t planned = 0;
    for (int index = 0; index < RANDOM_FORMS; ++index) {
        std::string form = maker.top();
        auto& evaluator = pair.planned();
        // Asks for the plan of a separately read copy, just to count it; the comparison follows
        // whether or not there is a plan. More than half must plan, so at least 101 of 200.
        if (evaluator.plan_for(MUST(document::read_one(evaluator, form))))
            ++planned;
        pair.both(form);
    }
    // Most of these shapes plan; the comparison would prove little otherwise.
    EXPECT_GT(planned, RANDOM_FORMS / 2u) << planned;
}

// Random sorts, reads, nofs and real expressions on small values.
class KnownMaker {
public:
    explicit KnownMaker(uint32_t seed)
        : m_random(seed)
    {
    }

    std::string top()
    {
        // Real expressions take two of the five outcomes, the other kinds one each.
        switch (pick(5)) {
        case 0: {
            // The first two orders compare numbers, the last two compare texts by length. The item
            // loop relies on this layout: an index below 2 means numbers. Since lengths repeat
            // easily, as for "ab" and "ba", the length orders also show whether both evaluators
            // keep ties in the same order.
            static char const* const orders[] = { "<", ">", "(of < len)", "(of > len)" };
            size_t order = pick(4);
            std::string items;
            for (size_t count = pick(6); count > 0; --count)
                items += " " + (order < 2 ? number() : text());
            return "(sort " + std::string(orders[order]) + " '(" + items + "))";
        }
        case 1:
            return "(read (list \"" + reader_text() + "\"))";
        case 2: {
            // The bodies cover a constant, a global, a new list and a nested nof; the count runs
            // from 0 to 2, so an empty result occurs as well.
            static char const* const bodies[] = { "'a", "(car xs)", "(list 'p)", "(nof 1 'q)" };
            std::string count = std::to_string(pick(3));
            return "(nof " + count + " " + bodies[pick(4)] + ")";
        }
        default:
            return real(2, true);
        }
    }

private:
    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(m_random); }

    // Ranges from 0 to 12, so numbers of two digits occur and an order by text, which would put 10
    // before 2, gives itself away.
    std::string number() { return std::to_string(pick(13)); }

    std::string text()
    {
        std::string text = "\"";
        for (size_t count = pick(4); count > 0; --count)
            text += char('a' + pick(3));
        return text + "\"";
    }

    std::string reader_text()
    {
        // Brackets and quotes are drawn without regard to balance, so many texts fail to read,
        // which is part of the comparison. The double quote is left out because it would end the
        // string literal the text is placed in. There are no digits either; the corpus keeps a
        // text such as "12" out of plans. The bound used below leaves out the terminating null.
        static char const characters[] = "ab _()[]'\t";
        std::string text;
        for (size_t count = 1 + pick(7); count > 0; --count) {
            char c = characters[pick(sizeof characters - 1)];
            text += c == '\t' ? std::string("\\t") : std::string(1, c);
        }
        return text;
    }

    std::string literal()
    {
        switch (pick(4)) {
        case 0:
            // The denominator runs from 1 to 6, so a literal never divides by zero. Fractions need
            // not be in lowest terms: `4/6` can come up. No literal is negative, in line with the
            // corpus, where `(+ -1 2)` is not planned.
            return std::to_string(pick(7)) + "/" + std::to_string(1 + pick(6));
        case 1:
            return std::to_string(pick(4)) + "." + std::to_string(pick(10));
        default:
            return std::to_string(pick(9));
        }
    }

    // `order` is true for the outermost call alone. A comparison gives a truth value, not a
    // number, so nested inside arithmetic it would make a form like `(< (< 1 2) 3)`, which the
    // corpus expects to be unplanned. From depth 2 the largest form has four literals, as in `(<
    // (+ 1/2 3) (/ 2 0.5))`. A divisor can still come out as 0, and both evaluators must then fail
    // alike.
    std::string real(int depth, bool order)
    {
        if (depth == 0 || pick(3) == 0)
            return literal();
        static char const* const operations[] = { "+", "/" };
        static char const* const orders[] = { "<", ">", "<=", ">=" };
        std::string head = order && pick(2) ? orders[pick(4)] : operations[pick(2)];
        return "(" + head + " " + real(depth - 1, false) + " " + real(depth - 1, false) + ")";
    }

    std::mt19937 m_random;
};

// Uses prepared_known() as its base, since the nof bodies read `xs` and the other shapes bring
// their own literals.
TEST(PlanDifferential, KnownValuesRandom)
{
    Twins pair = prepared_known();
    KnownMaker maker(20261217);
    size_t planned = 0;
    // Few forms: each one's interpreted run takes seconds.
    size_t const count = RANDOM_FORMS / 20;
    for (size_t index = 0; index < count; ++index) {
        std::string form = maker.top();
        auto& evaluator = pair.planned();
        if (evaluator.plan_for(MUST(document::read_one(evaluator, form))))
            ++planned;
        pair.both(form);
    }
    // At least half must plan: 5 of 10, or 1 of 2 under the sanitizer. Doubling the left side
    // avoids the rounding that halving an odd count would bring.
    EXPECT_GE(planned * 2, count) << planned;
}

} // namespace
} // namespace vorl
