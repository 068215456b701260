// The compiled number library against its Bel definitions. The fixture builds
// an evaluator from the host kernel and the library's host blocks and attaches
// nothing, so runtime_call runs every definition interpreted; the native side
// is the entry of the definition's row in the compiled-function table. Each
// area is driven by random inputs from a fixed seed (counts around 0, 1,
// 127-129 and 511-513, improper and foreign lists, every sign and shape of
// number), and each answer must equal the definition's: the same error text,
// or a structurally equal value that prints alike and shares exactly the
// argument cells that the definition's answer shares.

#include "compiled_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiled/attach.h"
#include "compiled/numbers/numbers.h"
#include "compiled/table.h"
#include "evaluator/closure.h"
#include "evaluator/evaluator.h"
#include "library_texts.h"
#include "bootstrap_reader/reader.h"
#include "value/bel_data.h"
#include "value/pair.h"
#include "value/primitive.h"
#include "value/syntax.h"

using namespace vorl;

namespace {

// One evaluator serves the whole suite, so a test that changes its globals must put them back
// before it ends. The coin box is the other state that outlives a test; the sampling test refills
// it before each run.
class CompiledNumbersTest : public testing_support::CompiledFixture {
protected:
    static void SetUpTestSuite()
    {
        make_kernel();
        // The count one is a single cell holding t. Normalised results are expected to end in this
        // very list, so tests look it up by object identity and not just by value.
        bind("i1", read("(t)"));
        for (auto const* file : { "boot/host.bel", "base.bel", "boot/core.bel" })
            run_all(test::library_file(file), file);
        // Markdown sources pass through host_blocks first, while the .bel files above are run
        // whole.
        for (auto const* file : { "boot/text.vorl.md", "boot/numbers.vorl.md", "boot/printer.vorl.md", "repl-reader.vorl.md" })
            run_all(test::host_blocks(test::library_file(file)), file);
        // Coin tosses from a list the test sets, so that both sides draw alike;
        // past its end every toss is t, a zero bit, so every draw ends.
        tosses = Value::pair(Value(), Value());
        // The global and the C++ member hold the same pair. The tosses still to come sit in its
        // car, so a test can refill them, or read what is left, without binding the name again.
        bind("vorl/test-tosses", tosses);
        run_all("(def coin () (let box vorl/test-tosses (let next (car box) (if next (do (xar box (cdr next)) (car next)) t))))",
            "coin");
        // Comes last because the literals are taken from the bodies that the files above define.
        fill_literals();
    }

    static Value read(std::string_view text) { return MUST(bootstrap_reader::Reader(text).read_one()); }

    // Replaces the contents of the box, not the binding. With (nil t t) set, the next coin answers
    // nil and leaves (t t) in the car.
    static void set_tosses(Value list) { tosses.as_pair().set_car(std::move(list)); }
    static inline Value tosses;
};

// Random inputs. Lengths cluster where the library's bounds are: one cell,
// the printer's and reader's 128, the plans' 512.
class Inputs {
public:
    // Each test has its own generator and seed, so a change in one test leaves the inputs of the
    // others alone. Within a test, one more draw shifts the inputs that come after it.
    explicit Inputs(uint32_t seed)
        : m_random(seed)
    {
    }

    // Answers 0 to n - 1. The argument must be at least 1, because n - 1 wraps round to the
    // largest size_t when n is 0.
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
    bool one_in(size_t n) { return below(n) == 0; }
    // The reference points into the braced list of the call, which lives only until the end of the
    // full expression. Callers therefore have to copy the result at once, and the list must not be
    // empty.
    template<typename T>
    T const& pick(std::initializer_list<T> choices) { return choices.begin()[below(choices.size())]; }

    size_t length(size_t small = 16)
    {
        // The argument limits only this half of the draws. With small at 3, half the answers lie
        // in 0 to 3 and the other half come from the list below, which goes up to 513.
        if (one_in(2))
            return below(small + 1);
        return pick<size_t>({ 0, 1, 2, 3, 10, 127, 128, 129, 511, 512, 513 });
    }

    // A number n is written as n cells, so count(3) is (t t t). Fuel and budgets use nil as the
    // element, and a tail other than nil makes the list improper.
    Value count(size_t n, Value element = value::symbol("t"), Value tail = {})
    {
        return Value::list(std::vector<Value>(n, element), std::move(tail));
    }

    // A count, now and then an improper one, one of other elements, or an atom.
    Value count_like(size_t small = 16)
    {
        // Twenty draws in twenty-four are proper counts of t. The other four share out an improper
        // tail, a foreign element, a symbol and a character.
        switch (below(24)) {
        case 0:
            return count(length(small), value::symbol("t"), value::symbol("x"));
        case 1:
            return count(length(small), value::symbol("a"));
        case 2:
            return value::symbol("x");
        case 3:
            return Value::character(U'7');
        default:
            return count(length(small));
        }
    }

    Value small_count(size_t most) { return count(below(most + 1)); }

    // A budget is a list of nil cells whose length is the limit. The choices run out at once, run
    // out early, land on 512 and pass it.
    Value budget() { return count(pick<size_t>({ 0, 5, 6, 128, 512, 513, 600 }), Value()); }

    // One sign in eight is neither + nor -, to reach the branches that turn a part down.
    Value sign() { return value::symbol(one_in(8) ? pick<char const*>({ "*", "x" }) : pick<char const*>({ "+", "-" })); }

    // A part (SIGN N D), sometimes malformed.
    Value part(size_t most = 140)
    {
        // The numerator may be zero, but the denominator has 1 to most cells, except for the one
        // in twelve that is nil. Since below(most) is called, most must be at least 1.
        Value n = count(below(most + 1));
        Value d = one_in(12) ? Value() : count(1 + below(most));
        // Five draws in sixteen spoil the shape: no denominator, a fourth element, a dotted tail,
        // a numerator ending in x, or a denominator made of a.
        switch (below(16)) {
        case 0:
            return Value::list({ sign(), n });
        case 1:
            return Value::list({ sign(), n, d, value::symbol("x") });
        case 2:
            return Value::list({ sign(), n }, value::symbol("x"));
        case 3:
            return Value::list({ sign(), count(below(4), value::symbol("t"), value::symbol("x")), d });
        case 4:
            return Value::list({ sign(), n, count(1 + below(3), value::symbol("a")) });
        default:
            return Value::list({ sign(), n, d });
        }
    }

    // Two draws in three give exactly (+ nil (t)), the zero that a real number carries as its
    // imaginary part. The rest are small random parts, which may be malformed or not zero.
    Value zero_part() { return one_in(3) ? part(3) : Value::list({ value::symbol("+"), Value(), count(1) }); }

    // A number (lit num REAL IMAG), sometimes of another shape.
    Value number(size_t most = 140)
    {
        Value lit = value::symbol("lit");
        Value num = value::symbol("num");
        // Seven draws in twelve are well formed at this level. The others lack the imaginary part,
        // have an extra element, carry another literal tag, end in a dot and x, or are a text.
        switch (below(12)) {
        case 0:
            return Value::list({ lit, num, part(most) });
        case 1:
            return Value::list({ lit, num, part(most), zero_part(), value::symbol("x") });
        case 2:
            return Value::list({ lit, value::symbol("clo"), Value(), value::symbol("x") });
        case 3:
            return Value::list({ lit, num }, value::symbol("x"));
        case 4:
            return value::text_value("12");
        default:
            return Value::list({ lit, num, part(most), zero_part() });
        }
    }

    // A non-negative real as plans pass them, with small counts.
    Value operand(size_t most)
    {
        // One operand in six carries a minus sign instead, so the operations also meet signs
        // outside the usual range, minus zero among them. The denominator has at least one cell.
        Value sign = value::symbol(one_in(6) ? "-" : "+");
        return Value::list({ value::symbol("lit"), value::symbol("num"),
            Value::list({ sign, count(below(most + 1)), count(1 + below(most)) }), Value::list({ value::symbol("+"), Value(), count(1) }) });
    }

    // A word of digits, points, signs and now and then another character.
    std::string word()
    {
        std::string text;
        if (one_in(2))
            text += pick<char>({ '+', '-' });
        // One word in six has 120 to 129 digits, so that with its sign and point its length falls
        // on either side of 128. The others have at most four digits, and may have none.
        size_t const digits = one_in(6) ? 120 + below(10) : below(5);
        // Zeros are drawn more often than other digits, about one in three, so that leading and
        // trailing zeros turn up regularly.
        for (size_t i = 0; i < digits; ++i)
            text += one_in(4) ? '0' : char('0' + below(10));
        // The position may be anything from the front to the end, so the point can land before the
        // sign or after the last digit. One word in five gets no point here.
        if (!one_in(5))
            text.insert(text.begin() + long(below(text.size() + 1)), '.');
        if (one_in(6))
            text.insert(text.begin() + long(below(text.size() + 1)), pick<char>({ '.', '/', 'e', 'i', ' ', 'a' }));
        return text;
    }

    // Coin tosses, enough for a few draws of the widths used here.
    Value tosses()
    {
        std::vector<Value> bits;
        for (size_t i = 0; i < 80; ++i)
            bits.push_back(one_in(2) ? value::symbol("t") : Value());
        return Value::list(std::move(bits));
    }

private:
    std::mt19937 m_random;
};

constexpr size_t CASES = 120;

} // namespace

TEST_F(CompiledNumbersTest, UnaryCountsAnswerAsTheirDefinitions)
{
    Inputs in(101);
    for (size_t i = 0; i < CASES; ++i) {
        // Elements of a braced list are evaluated from left to right, so the seed gives the same
        // operands in the same order with every compiler.
        expect_same("vorl/unary-copy-onto", { in.count_like(), in.count_like() });
        expect_same("vorl/unary-cut", { in.count_like(), in.count_like() });
        expect_same("vorl/unary-less", { in.count_like(), in.count_like() });
        expect_same("vorl/unary-product", { in.count_like(6), in.count_like(6), in.count_like(), in.budget() });
        expect_same("vorl/unary-divmod", { in.count_like(), in.count_like(), in.count_like(3) });
        expect_same("vorl/unary-gcd", { in.count_like(), in.count_like() });
    }
    Value const seven = in.count(7);
    Answer divmod = native("vorl/unary-divmod", { seven, in.count(2), Value() });
    EXPECT_EQ(print(divmod.value), "((t t t) (t))");
    // Six cdrs lead from the first of seven cells to the seventh. Comparing objects shows that the
    // cell itself is returned, which the printed (t) could not tell from a copy.
    EXPECT_EQ(divmod.value.cdr().car().object(), seven.cdr().cdr().cdr().cdr().cdr().cdr().object())
        << "the remainder is the dividend's last cell";
}

TEST_F(CompiledNumbersTest, NormalisedRealsAndShapesAnswerAsTheirDefinitions)
{
    Inputs in(202);
    for (size_t i = 0; i < CASES; ++i) {
        expect_same("vorl/canonical-count", { in.count_like() });
        expect_same("vorl/normalized-real", { in.count_like(), in.count_like() });
        expect_same("vorl/zero-imaginary", { in.one_in(2) ? in.zero_part() : in.part(3) });
        expect_same("vorl/number-ratio-shape", { in.part(4) });
        expect_same("vorl/number-shape", { in.number(4) });
    }
    expect_same("vorl/zero-imaginary", { read("(+ nil x)") });
    expect_same("vorl/number-shape", { Value::primitive(value::Primitive::car) });
    // Six fourths: both counts and the imaginary one end in i1's own list.
    Value const i1 = *evaluator->globals().find("i1");
    // Six over four has the common divisor two, which leaves three over two.
    Answer three_halves = native("vorl/normalized-real", { in.count(6), in.count(4) });
    Value const& real = three_halves.value.cdr().cdr().car();
    EXPECT_EQ(print(three_halves.value), "3/2");
    // The real part is (+ (t t t) (t t)). Two cdrs into the numerator and one into the denominator
    // reach the last cell, which must be i1's own.
    EXPECT_EQ(real.cdr().car().cdr().cdr().object(), i1.object());
    EXPECT_EQ(real.cdr().cdr().car().cdr().object(), i1.object());
}

// Unbound i1: the failure comes where the definition reads it.
TEST_F(CompiledNumbersTest, CountOneIsReadAtEachUse)
{
    // This is a copy of the whole map, kept so that the last lines can restore it. Later tests use
    // the same evaluator and need i1 bound again.
    auto const bindings = evaluator->globals().map();
    auto without = bindings;
    for (auto at = without.begin(); at != without.end(); ++at) {
        if (at->first->text() == "i1") {
            without.erase(at);
            break;
        }
    }
    evaluator->globals().replace_map(std::move(without));
    bind("vorl/test-unbound", Value()); // a new generation: no cached i1
    Inputs in(303);
    for (auto const& arguments : std::vector<std::vector<Value>> { { Value() }, { in.count(1) }, { value::symbol("x") } })
        expect_same("vorl/canonical-count", arguments);
    expect_same("vorl/normalized-real", { Value(), Value() });
    expect_same("vorl/decimal-reader-word", { value::text_value("0.5"), in.count(10) });
    expect_same("vorl/decimal-reader-word", { value::text_value("5"), in.count(10) });
    evaluator->globals().replace_map(bindings);
    // Binding a name after the restore starts another generation, so that nothing remembered while
    // i1 was missing is used later.
    bind("vorl/test-unbound", Value());
}

TEST_F(CompiledNumbersTest, DecimalPrintingAnswersAsItsDefinition)
{
    Inputs in(404);
    Value const fuel = in.count(128, Value());
    for (size_t i = 0; i < CASES; ++i) {
        Value number = in.number();
        Value given_fuel = in.one_in(4) ? in.budget() : fuel;
        expect_same("vorl/real-number-text", { number, given_fuel });
        expect_same("vorl/decimal-ratio-text", { in.part(), given_fuel });
        expect_same("vorl/printable-count", { in.count_like(), in.count_like() });
        expect_same("vorl/decimal-digit", { in.count_like(12), in.one_in(3) ? in.count_like(12) : value::text_value("0123456789") });
        // The radix runs from 2 to 16. A radix of one has a check of its own at the end of this
        // test.
        Value radix = in.count(2 + in.below(15));
        expect_same("vorl/decimal-count-text", { in.count_like(), radix, in.one_in(2) ? Value() : value::text_value("x") });
        // What the shortcut prints, the general printer prints too.
        Answer text = native("vorl/real-number-text", { number, fuel });
        // A failure or nil means that the shortcut declined, and then there is nothing to compare.
        // Full fuel is passed here even when the check above used another budget.
        if (!text.failed && text.value.is_true()) {
            EXPECT_EQ(MUST(value::bel_text(text.value)), print(number));
        }
    }
    Answer minus_zero = native("vorl/real-number-text", { read("(lit num (- nil (t)) (+ nil (t)))"), fuel });
    EXPECT_EQ(print(minus_zero.value), "\"-0\"");
    // Three divided by one is three again, so the digits would not run out. Only the native side
    // is called, and it has to fail instead of looping.
    Answer radix_one = native("vorl/decimal-count-text", { in.count(3), in.count(1), Value() });
    EXPECT_TRUE(radix_one.failed) << "a radix of one cell never ends its digits";
}

TEST_F(CompiledNumbersTest, DecimalReadingAnswersAsItsDefinition)
{
    Inputs in(505);
    Value const ten = in.count(10);
    // Without the point, 1.28 and 12.8 have the digits 128, and 1.29 and 12.9 have 129. The two
    // words padded with zeros are 128 and 129 characters long.
    std::vector<std::string> words { "0.5", ".5", "+.5", "5.", "1.25", "-1.25", "1.28", "12.8", "1.29", "12.9", "129.0",
        "0.25", "0.50", "0.125", "1.000", "-0.0", "-.0", "3", "-3", ".", "+.", "-", "+", "1.2.3", "1/2", "1e2", "1i",
        "1 2", std::string(126, '0') + ".5", std::string(127, '0') + ".5", "" };
    for (size_t i = 0; i < CASES; ++i)
        words.push_back(in.word());
    for (auto const& word : words) {
        Value base = in.one_in(10) ? in.pick<Value>({ in.count(16), in.count(9), value::symbol("x"), in.count(10, value::symbol("a")) }) : ten;
        expect_same("vorl/decimal-reader-word", { value::text_value(word), base });
        Value budget = in.count(128, Value());
        expect_same("vorl/decimal-reader-ratio",
            { value::text_value(word), ten, Value(), Value(), Value(), in.one_in(3) ? in.budget() : budget, budget });
    }
    Value const digits = value::text_value("0123456789");
    for (char32_t c : { U'0', U'5', U'9', U'a', U'.' })
        expect_same("vorl/decimal-digit-value", { Value::character(c), digits, in.count_like(3) });
    // The digit 9 is not in this list, so the search runs on into the dotted tail. The next line
    // does the same with a word.
    expect_same("vorl/decimal-digit-value", { Value::character(U'9'), read("(\\0 \\1 . x)"), Value() });
    expect_same("vorl/decimal-reader-word", { read("(\\1 \\. \\5 . x)"), ten });
}

TEST_F(CompiledNumbersTest, RealOperationsAnswerAsTheirDefinitions)
{
    Inputs in(606);
    Value const budget = in.count(512, Value());
    for (size_t i = 0; i < CASES; ++i) {
        // With counts up to 3 a product has at most 9 cells and fits a budget of 512. With 300 it
        // can reach 90000, so both the answering and the refusing branches are taken.
        size_t most = in.pick<size_t>({ 3, 30, 300 });
        Value given = in.one_in(5) ? in.budget() : budget;
        Value left = in.operand(most);
        Value right = in.operand(most);
        Value op = value::symbol(in.pick<char const*>({ "+", "/", "-", "<", ">", "<=", ">=", "x" }));
        expect_same("vorl/compiled-real-operation", { op, left, right, given });
        expect_same("vorl/compiled-real-order", { op, left, right, given });
        Value const& real = left.cdr().cdr().car();
        expect_same("vorl/compiled-real-add", { real.cdr().car(), real.cdr().cdr().car(), in.count_like(), in.count_like(), given });
        expect_same("vorl/compiled-real-divide", { real.cdr().car(), real.cdr().cdr().car(), in.count_like(), in.count_like(), given });
    }
    expect_same("vorl/compiled-real-operation", { value::symbol("+"), value::symbol("x"), in.operand(2), budget });
    // One plus 512 needs a numerator of 1 * 1 + 512 * 1 = 513 cells, one more than the budget of
    // 512 allows.
    Answer too_big = native("vorl/compiled-real-operation", { value::symbol("+"), read("(lit num (+ (t) (t)) (+ nil (t)))"),
        Value::list({ value::symbol("lit"), value::symbol("num"), Value::list({ value::symbol("+"), in.count(512), in.count(1) }),
            read("(+ nil (t))") }), budget });
    EXPECT_EQ(too_big.error, "unsupported-compiled-real-operation");
}

TEST_F(CompiledNumbersTest, SamplingDrawsAsItsDefinition)
{
    Inputs in(707);
    for (size_t i = 0; i < CASES / 2; ++i) {
        Value bits = in.tosses();
        Value width = in.one_in(8) ? in.count(2, value::symbol("t"), value::symbol("x")) : in.count(in.below(10));
        // A proper bound starts at 1, so zero is below it and the zero bits that follow the end of
        // the list finish the draw. A bound of zero is tried separately below.
        Value bound = in.one_in(8) ? in.count(3, value::symbol("t"), value::symbol("x")) : in.count(1 + in.below(600));
        Value count = in.one_in(4) ? in.count_like(5) : Value();
        for (auto const& [name, arguments] : std::vector<std::pair<char const*, std::vector<Value>>> {
                 { "vorl/sample-unary-bits", { width, count } }, { "vorl/compiled-sample-below", { bound, width } } }) {
            // The box is filled before each side because the first run uses up its tosses. What
            // that run left is saved before the second filling overwrites it.
            set_tosses(bits);
            Answer want = interpreted(name, arguments);
            Value left_over = tosses.car();
            set_tosses(bits);
            Answer got = native(name, arguments);
            EXPECT_EQ(got.error, want.error) << name;
            if (!want.failed && !got.failed) {
                EXPECT_TRUE(value::structurally_equal(got.value, want.value)) << name << " " << print(got.value);
                std::vector<Value> roots = arguments;
                // Answers may end in i1's list as well as in cells of the arguments, so its cells
                // count among those whose sharing is compared.
                roots.push_back(*evaluator->globals().find("i1"));
                EXPECT_TRUE(same_sharing(got.value, want.value, cells_of(roots))) << name;
            }
            // Both sides start from the same list, so ending at the same cell means that they took
            // the same number of tosses from it.
            EXPECT_EQ(tosses.car().object(), left_over.object()) << name << ": as many tosses";
        }
    }
    Answer zero_bound = native("vorl/compiled-sample-below", { Value(), Value() });
    EXPECT_TRUE(zero_bound.failed) << "no draw is below zero";
}
