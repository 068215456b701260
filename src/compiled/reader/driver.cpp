// The reader's state machine in native code. States, frames and results are
// the same Bel lists that the interpreted definitions build, so a read can
// move between native and interpreted steps at any point. No step recurses
// with the nesting of the text: nesting lives in the frame list, bounded by
// the budget, and accept walks down wrap frames in a loop.
#include "compiled/reader/driver.h"

#include "compiled/fields.h"
#include "compiled/literal_slots.h"

#include "value/symbols.h"
#include "compiled/reader/text.h"
#include "machine/step.h"
#include "value/bel_data.h"
#include "compiled/host.h"
#include "machine/primitives/source_sites.h"

#include <string>

namespace vorl::compiled::reader {

namespace {

// The result of a finished read is (ok VALUE REST), where REST is the source after the form. The
// caller needs it to go on with the next form.
Value ok(Value value, Value rest) { return Value::list({ constant(sym::ok), std::move(value), std::move(rest) }); }

// The trailing nil stands where an ok result has its REST, so both kinds have three elements and
// vorl_reader_form_result can take them apart without looking at the status first.
Value error(Value status, Value detail) { return Value::list({ std::move(status), std::move(detail), Value() }); }

// A step answers (done RESULT) or (more STATE), and iterate tells them apart by the first element.
// Faults in the text travel this way as ordinary values with a status such as invalid or
// incomplete; a failed Result is left for operations that fail themselves.
Value done(Value status, Value detail) { return Value::list({ constant(sym::done), error(std::move(status), std::move(detail)) }); }

// Builds the next state, (SOURCE FRAMES BUDGET VALUE), in the order step takes it apart. VALUE is
// nil when nothing is waiting to be delivered, else a list holding the one value, so that a read
// nil can be told from no value.
Value more(Value source, Value frames, Value budget, Value value)
{
    return Value::list({ constant(sym::more),
        Value::list({ std::move(source), std::move(frames), std::move(budget), std::move(value) }) });
}

// Pushing a frame costs one element of the budget. The budget is a list whose length is the
// nesting still allowed, and dispatch refuses to start an expression once it is empty.
Result<Value> open(Value source, Value frames, Value const& budget, Value frame)
{
    auto shorter = TRY(cdr(budget));
    return more(std::move(source), Value::pair(std::move(frame), std::move(frames)), std::move(shorter), Value());
}

// The host operation located: [form] gets [origin]'s site, or an empty one,
// unless it has a site already.
Value located(Value form, Value const& origin)
{
    // A site is remembered for the pair itself, so symbols, characters and other atoms pass
    // through without one.
    if (form.is_pair())
        machine::remember_site(form.as_pair(), origin);
    return form;
}

// ASCII letters and the underscore, which the quick word scans take. A digit, a dot or an accented
// letter ends such a scan, and the word is then left to the general reader.
bool alphabetic(Value const& c)
{
    if (!c.is_character())
        return false;
    auto const code = c.as_character();
    return (code >= U'A' && code <= U'Z') || (code >= U'a' && code <= U'z') || code == U'_';
}

Result<Value> accept(Evaluator& evaluator, Value source, Value frames, Value budget, Value value);

// Starts one expression at the first element of source; step has skipped the trivia before it.
// Marks and opening brackets push a frame and answer a new state, literals with their own syntax
// go to library functions by name, and anything else is read as a word and delivered through
// accept.
Result<Value> dispatch(Evaluator& evaluator, Value source, Value frames, Value budget)
{
    // Tested before the source is looked at, so a budget of n elements allows n - 1 open frames
    // around an expression. With one element, the quote of 'a uses it up and the a is refused.
    if (budget.is_nil())
        return done(constant(sym::invalid), host::literal(evaluator, lit::reader_nesting));
    auto c = TRY(car(source));
    auto tail = TRY(cdr(source));
    // The end of the source is a plain eof between forms, with no frame or the root frame on top.
    // Under another frame something is still owed, as after a lone quote mark, and the answer is
    // incomplete. Lists reached through step have this case handled in in_list.
    if (c.is_nil()) {
        bool inside = false;
        if (!frames.is_nil())
            inside = !TRY(car(TRY(car(frames)))).is_symbol("root");
        return inside ? done(constant(sym::incomplete), host::literal(evaluator, lit::reader_expected_expression)) : done(constant(sym::eof), Value());
    }
    // The frame keeps source, which still begins at the mark itself, as the site of the form that
    // accept will build once the wrapped expression has been read.
    auto wrap = [&](Value after, sym::Symbol op) {
        return open(std::move(after), frames, budget, Value::list({ constant(sym::wrap), constant(op), source }));
    };
    // The named reader parses from the given arguments, and its answer goes with the untouched
    // frames and budget to vorl/reader-deliver. The source from before the literal is passed along
    // too.
    auto atom = [&](char const* reader, std::vector<Value> arguments) -> Result<Value> {
        auto parsed = TRY(host::runtime_call(evaluator, reader, std::move(arguments)));
        return host::runtime_call(evaluator, "vorl/reader-deliver", { std::move(parsed), frames, budget, source });
    };
    if (c.is_character()) {
        switch (c.as_character()) {
        case U'(':
            // List frames are (list END ITEMS BRACKET SITE). ITEMS starts empty, and BRACKET is
            // nil here and t for a square bracket, so the two can be told apart when the list is
            // closed.
            return open(tail, frames, budget,
                Value::list({ constant(sym::list), Value::character(U')'), Value(), Value(), source }));
        case U'[':
            return open(tail, frames, budget,
                Value::list({ constant(sym::list), Value::character(U']'), Value(), constant(sym::t), source }));
        case U')':
            return done(constant(sym::invalid), host::literal(evaluator, lit::reader_closing_parenthesis));
        case U'\'':
            return wrap(tail, sym::quote);
        case U'`':
            return wrap(tail, sym::bquote);
        case U',':
            // The character after the comma decides: with @ both characters are skipped and the
            // operator is comma-at, otherwise the expression starts right after the comma.
            if (is_character(TRY(car(tail)), U'@'))
                return wrap(TRY(cdr(tail)), sym::comma_at);
            return wrap(tail, sym::comma);
        case U'\\':
            return atom("vorl/reader-character", { tail });
        case U'"':
            return atom("vorl/reader-string", { tail });
        case U'\u00A6':
            return atom("vorl/reader-escaped-symbol", { tail, Value() });
        case U'#':
            return host::runtime_call(evaluator, "vorl/reader-shared", { tail, source, frames, budget });
        default:
            break;
        }
        if (vorl_repl_break_predicate(c))
            return done(constant(sym::invalid), host::literal(evaluator, lit::reader_outside_subset));
        // A dot standing alone is refused here, since in_list has already taken the one that may
        // precede a dotted tail. A dot followed by more word characters goes on to be read as part
        // of a word.
        if (c.as_character() == U'.' && vorl_repl_break_predicate(TRY(car(tail))))
            return done(constant(sym::invalid), host::literal(evaluator, lit::reader_unexpected_dot));
    }
    // The word is collected from the character after c, with c handed over as already taken. The
    // answer holds the word and the source from its end on.
    auto parts = TRY(word_span(tail, Value::list({ c })));
    auto word = TRY(car(parts));
    auto end = TRY(car(TRY(cdr(parts))));
    auto value = TRY(host::runtime_call(evaluator, "vorl/reader-word-value", { std::move(word) }));
    return accept(evaluator, std::move(end), std::move(frames), std::move(budget), located(std::move(value), source));
}

// The five fields of a list or dotted frame (KIND END ITEMS BRACKET SITE).
struct ListFrame {
    Value kind, end, items, bracket, site;
};

// Takes the fields by position, so the order must match the frames built in dispatch and the grown
// frame in accept. The first failing access ends it with that error.
Result<ListFrame> list_frame(Value const& frame)
{
    ListFrame fields;
    fields.kind = TRY(car(frame));
    auto rest = TRY(cdr(frame));
    fields.end = TRY(car(rest));
    rest = TRY(cdr(rest));
    fields.items = TRY(car(rest));
    rest = TRY(cdr(rest));
    fields.bracket = TRY(car(rest));
    rest = TRY(cdr(rest));
    fields.site = TRY(car(rest));
    return fields;
}

// Handles what may stand between the elements of a list: its end, the dot before a tail, or
// another element, which goes to dispatch. A closing parenthesis inside a square bracket does not
// match END, so it reaches dispatch and is refused there.
Result<Value> in_list(Evaluator& evaluator, Value source, Value frames, Value budget, Value frame)
{
    auto c = TRY(car(source));
    auto fields = TRY(list_frame(frame));
    if (c.is_nil())
        return done(constant(sym::incomplete), host::literal(evaluator, lit::reader_unterminated_list));
    if (value::identical(c, fields.end)) {
        // Items are gathered newest first, so they are turned round here: after (a b c) the frame
        // holds (c b a). The frame is still on top of frames when both are handed to
        // vorl/reader-close.
        auto items = TRY(value::reverse_onto(fields.items, Value()));
        return host::runtime_call(evaluator, "vorl/reader-close",
            { TRY(cdr(source)), std::move(frames), std::move(budget), std::move(frame), std::move(items) });
    }
    if (is_character(c, U'.')) {
        auto after = TRY(cdr(source));
        // The dot counts as the tail mark when a break follows it; otherwise it starts a word and
        // falls through to dispatch.
        if (vorl_repl_break_predicate(TRY(car(after)))) {
            if (fields.items.is_nil())
                return done(constant(sym::invalid), host::literal(evaluator, lit::reader_element_before_dot));
            // The list frame is replaced by one of kind dotted with the same fields, not pushed on
            // top, so the budget stays as it is. The changed kind makes step send the tail
            // straight to dispatch and makes accept demand the end after it.
            auto dotted = Value::pair(constant(sym::dotted), TRY(cdr(frame)));
            return more(std::move(after), Value::pair(std::move(dotted), TRY(cdr(frames))), std::move(budget), Value());
        }
    }
    return dispatch(evaluator, std::move(source), std::move(frames), std::move(budget));
}

// Delivers a finished value to the innermost frame. A wrap frame turns it into a new finished
// value, so the loop goes on with the next frame out; the other kinds answer at once.
Result<Value> accept(Evaluator& evaluator, Value source, Value frames, Value budget, Value value)
{
    for (;;) {
        auto frame = TRY(car(frames));
        auto kind = TRY(car(frame));
        if (frames.is_nil() || kind.is_symbol("root"))
            return Value::list({ constant(sym::done), ok(std::move(value), std::move(source)) });
        if (kind.is_symbol("target"))
            return host::runtime_call(evaluator, "vorl/reader-target",
                { std::move(source), std::move(frames), std::move(budget), std::move(value) });
        if (kind.is_symbol("wrap")) {
            auto rest = TRY(cdr(frame));
            auto op = TRY(car(rest));
            auto site = TRY(car(TRY(cdr(rest))));
            frames = TRY(cdr(frames));
            // Gives back the element that open took for this frame. Reading ''a with three
            // elements leaves one at the a; the two wraps then bring it back to three while the
            // value becomes (quote (quote a)).
            budget = Value::pair(Value(), std::move(budget));
            value = located(Value::list({ std::move(op), std::move(value) }), site);
            continue;
        }
        auto fields = TRY(list_frame(frame));
        if (kind.is_symbol("dotted")) {
            auto closing = TRY(skip_trivia(source));
            if (value::identical(TRY(car(closing)), fields.end)) {
                // The tail takes the place of the final nil: with items (b a) and value c the
                // result is (a b . c).
                auto list = TRY(value::reverse_onto(fields.items, std::move(value)));
                return host::runtime_call(evaluator, "vorl/reader-close",
                    { TRY(cdr(closing)), std::move(frames), std::move(budget), std::move(frame), std::move(list) });
            }
            return done(constant(sym::invalid), host::literal(evaluator, lit::reader_dotted_tail));
        }
        // The value goes on the front of the items in a new frame that replaces the old one. The
        // frame list held by an earlier state is left unchanged.
        auto grown = Value::list({ fields.kind, fields.end, Value::pair(std::move(value), fields.items), fields.bracket,
            fields.site });
        return more(std::move(source), Value::pair(std::move(grown), TRY(cdr(frames))), std::move(budget), Value());
    }
}

// One move of the machine. A waiting value is delivered before any more text is read; otherwise
// trivia is skipped and the top frame decides whether list punctuation is allowed at this point.
Result<Value> step(Evaluator& evaluator, Value const& state)
{
    auto source = TRY(car(state));
    auto rest = TRY(cdr(state));
    auto frames = TRY(car(rest));
    rest = TRY(cdr(rest));
    auto budget = TRY(car(rest));
    auto value = TRY(car(TRY(cdr(rest))));
    if (!value.is_nil())
        return accept(evaluator, std::move(source), std::move(frames), std::move(budget), TRY(car(value)));
    auto start = TRY(skip_trivia(std::move(source)));
    auto frame = TRY(car(frames));
    if (TRY(car(frame)).is_symbol("list"))
        return in_list(evaluator, std::move(start), std::move(frames), std::move(budget), std::move(frame));
    return dispatch(evaluator, std::move(start), std::move(frames), std::move(budget));
}

// Runs steps until one answers done and returns its result. The second element of any other answer
// is taken as the next state.
Result<Value> iterate(Evaluator& evaluator, Value state)
{
    for (;;) {
        auto answer = TRY(step(evaluator, state));
        auto status = TRY(car(answer));
        auto value = TRY(car(TRY(cdr(answer))));
        if (status.is_symbol("done"))
            return value;
        state = std::move(value);
    }
}

// Starts from a single root frame, whose presence on top makes accept finish the read, and with no
// value waiting. The pair inside the frame is made anew for each read.
Result<Value> form_general(Evaluator& evaluator, Value source, Value budget)
{
    auto root = Value::list({ constant(sym::root), Value::pair(Value(), Value()) });
    return iterate(evaluator, Value::list({ std::move(source), Value::list({ std::move(root) }), std::move(budget), Value() }));
}

// The native scan of a word with nothing taken yet.
Result<Value> alphabetic_word(Value cursor, Value fuel)
{
    // A nil answer declines the word rather than reporting an error; the caller then takes the
    // general path.
    if (fuel.is_nil())
        return Value();
    std::string buffer;
    Value c;
    for (;;) {
        // Read before the fuel test, so that after the loop c is the element following the word
        // even when the fuel ran out exactly at its end. With three elements of fuel, abc followed
        // by a break is accepted, while abcd is declined.
        c = TRY(car(cursor));
        if (fuel.is_nil() || !alphabetic(c))
            break;
        buffer += static_cast<char>(c.as_character());
        cursor = TRY(cdr(cursor));
        fuel = TRY(cdr(fuel));
    }
    // The word must be whole: in ab1 the scan stops at the digit, which is no break, and answering
    // ab would split the word.
    if (buffer.empty() || !vorl_repl_break_predicate(c))
        return Value();
    return Value::list({ value::read_symbol(buffer), std::move(cursor) });
}

// Resumes a scan that has already taken some letters, given newest first in reversed. Unlike
// alphabetic_word it accepts empty fuel, since the letters so far may already form the word if a
// break follows.
Result<Value> alphabetic_word_general(Value cursor, Value fuel, Value reversed)
{
    std::vector<Value> taken;
    taken.reserve(16);
    for (;;) {
        auto c = TRY(car(cursor));
        if (fuel.is_nil() || !alphabetic(c))
            break;
        taken.push_back(std::move(c));
        cursor = TRY(cdr(cursor));
        fuel = TRY(cdr(fuel));
    }
    // With reversed (b a) and c, d taken here, the word becomes (a b c d). The elements of
    // reversed were not tested by this scan, so the text is made by a conversion that may fail.
    auto word = TRY(value::reverse_onto(std::move(reversed), Value::list(std::move(taken))));
    if (word.is_nil() || !vorl_repl_break_predicate(TRY(car(cursor))))
        return Value();
    auto text = TRY(value::bel_text(word));
    return Value::list({ value::read_symbol(text), std::move(cursor) });
}

// A shortcut for the commonest input, a plain alphabetic word with or without one quote mark. It
// answers a complete result list, or nil to leave the text to the state machine, and builds no
// frames.
Result<Value> ordinary_atom(Value const& source, Value const& budget)
{
    if (budget.is_nil())
        return Value();
    auto start = TRY(skip_trivia(source));
    auto first = TRY(car(start));
    if (first.is_nil())
        return error(constant(sym::eof), Value());
    bool const quoted = is_character(first, U'\'');
    // The quote would use the last element of the budget and the word would then be refused for
    // nesting. Declining lets the general path report that.
    if (quoted && TRY(cdr(budget)).is_nil())
        return Value();
    // Trivia may stand between the quote and the word. start stays at the quote, which gives the
    // form the same site as a wrap frame would.
    auto cursor = quoted ? TRY(skip_trivia(TRY(cdr(start)))) : start;
    auto parsed = TRY(alphabetic_word(std::move(cursor), budget));
    if (parsed.is_nil())
        return Value();
    auto value = TRY(car(parsed));
    auto rest = TRY(car(TRY(cdr(parsed))));
    if (quoted)
        value = located(Value::list({ constant(sym::quote), std::move(value) }), start);
    return ok(std::move(value), std::move(rest));
}

Result<Value> reader_form(Evaluator& evaluator, Value const& source, Value const& budget)
{
    // An error of the shortcut is dropped on purpose of the fallback: the general read starts
    // again from the same source and budget and gives its own answer or error.
    auto fast = ordinary_atom(source, budget);
    if (fast.ok() && fast.value().is_pair())
        return fast.release_value();
    return form_general(evaluator, source, budget);
}

} // namespace

Result<Value> vorl_reader_ok(std::span<Value const> arguments) { return ok(arguments[0], arguments[1]); }

Result<Value> vorl_reader_error(std::span<Value const> arguments) { return error(arguments[0], arguments[1]); }

Result<Value> vorl_reader_done(std::span<Value const> arguments) { return done(arguments[0], arguments[1]); }

// This and the neighbouring entries give the interpreted definitions access to single operations
// of the machine. They index their arguments without checking the count, so the caller must pass
// as many as are used.
Result<Value> vorl_reader_more(std::span<Value const> arguments)
{
    return more(arguments[0], arguments[1], arguments[2], arguments[3]);
}

Result<Value> vorl_reader_open(std::span<Value const> arguments)
{
    return open(arguments[0], arguments[1], arguments[2], arguments[3]);
}

Result<Value> vorl_reader_dispatch(Evaluator& evaluator, std::span<Value const> arguments)
{
    return dispatch(evaluator, arguments[0], arguments[1], arguments[2]);
}

Result<Value> vorl_reader_in_list(Evaluator& evaluator, std::span<Value const> arguments)
{
    return in_list(evaluator, arguments[0], arguments[1], arguments[2], arguments[3]);
}

Result<Value> vorl_reader_accept(Evaluator& evaluator, std::span<Value const> arguments)
{
    return accept(evaluator, arguments[0], arguments[1], arguments[2], arguments[3]);
}

Result<Value> vorl_reader_step(Evaluator& evaluator, std::span<Value const> arguments) { return step(evaluator, arguments[0]); }

Result<Value> vorl_reader_iterate(Evaluator& evaluator, std::span<Value const> arguments)
{
    return iterate(evaluator, arguments[0]);
}

Result<Value> vorl_read_ordinary_atom(Evaluator&, std::span<Value const> arguments)
{
    return ordinary_atom(arguments[0], arguments[1]);
}

Result<Value> vorl_read_alphabetic_word(Evaluator&, std::span<Value const> arguments)
{
    // The third argument holds the letters taken before this call; without any, the scan can
    // collect into a string directly.
    if (!arguments[2].is_nil())
        return alphabetic_word_general(arguments[0], arguments[1], arguments[2]);
    return alphabetic_word(arguments[0], arguments[1]);
}

// Text that cannot be read is still a value here, such as (invalid DETAIL nil). A failure outcome
// means that an operation of the reader itself failed, and just its message is kept.
NativeOutcome try_vorl_reader_form(Evaluator& evaluator, std::span<Value const> arguments)
{
    auto answer = reader_form(evaluator, arguments[0], arguments[1]);
    if (answer.is_error())
        return NativeOutcome::failure(answer.error().message);
    return NativeOutcome::value(answer.release_value());
}

NativeOutcome try_vorl_read_alphabetic_word(Evaluator& evaluator, std::span<Value const> arguments)
{
    auto answer = vorl_read_alphabetic_word(evaluator, arguments);
    if (answer.is_error())
        return NativeOutcome::failure(answer.error().message);
    return NativeOutcome::value(answer.release_value());
}

// For callers in C++: the same read with the three elements of its result split into fields. For a
// result that is not ok, value holds the detail and rest is nil.
Result<ReaderParts> vorl_reader_form_result(Evaluator& evaluator, Value source, Value budget)
{
    auto result = TRY(reader_form(evaluator, source, budget));
    ReaderParts parts;
    parts.status = TRY(car(result));
    auto rest = TRY(cdr(result));
    parts.value = TRY(car(rest));
    parts.rest = TRY(car(TRY(cdr(rest))));
    return parts;
}

} // namespace vorl::compiled::reader
