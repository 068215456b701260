// Printing in the bootstrap reader's syntax. Lists print as lists (no quote
// shorthand: (quote x) reads back as itself), proper non-empty lists of
// characters as strings, and every atom so that the bootstrap reader gives the
// same atom back; anything it cannot express is an error rather than a text
// that would silently read as something else. The printer keeps an explicit
// stack of pending output, so deep data does not recurse.
#include "compiled/row_texts.h"

#include "support/messages.h"
#include "value/syntax.h"
#include "value/pair.h"
#include "bootstrap_reader/reader.h"
#include "support/format.h"
#include "support/utf8.h"
#include "compiled/attach.h"
#include "compiled/table.h"
#include "evaluator/closure.h"
#include "evaluator/global_bindings.h"

#include <cstdio>
#include <unordered_set>

namespace vorl::compiled {

namespace {

bool is_text(Value const& value)
{
    if (!value.is_pair())
        return false;
    std::unordered_set<RefCountedBase const*> seen;
    Value const* cell = &value;
    for (; cell->is_pair(); cell = &cell->cdr()) {
        if (!cell->car().is_character() || !seen.insert(cell->object()).second)
            return false;
    }
    return cell->is_nil();
}

bool is_scalar(char32_t code) { return code <= 0x10ffff && (code < 0xd800 || code > 0xdfff); }

Result<void> append_atom(std::string& out, Value const& value)
{
    switch (value.tag()) {
    case Value::Tag::Nil:
        out += "nil";
        return {};
    case Value::Tag::Symbol: {
        std::string_view name = value.symbol_text();
        bool readable = !name.empty() && name != "nil" && name != "." && !support::utf8::validate(name);
        for (size_t position = 0; readable && position < name.size();)
            readable = !bootstrap_reader::Reader::is_break(support::utf8::decode(name, position));
        if (!readable)
            return Error(msg::symbol_not_writable(support::format::quoted(name)));
        out += name;
        return {};
    }
    case Value::Tag::Character:
        if (!is_scalar(value.as_character()))
            return Error(msg::character_not_writable);
        out += '\\';
        support::utf8::append(out, value.as_character());
        return {};
    case Value::Tag::Stream:
    case Value::Tag::Closure:
    case Value::Tag::Primitive:
    case Value::Tag::Pair:
        break;
    }
    return Error(msg::value_not_writable);
}

Result<void> append_text(std::string& out, Value const& value)
{
    out += '"';
    for (Value const* cell = &value; cell->is_pair(); cell = &cell->cdr()) {
        char32_t code = cell->car().as_character();
        if (!is_scalar(code))
            return Error(msg::character_not_writable);
        if (code == '"' || code == '\\')
            out += '\\';
        support::utf8::append(out, code);
    }
    out += '"';
    return {};
}

// A C++ string literal of [text]: printable ASCII as itself, every other byte
// as a three-digit octal escape.
std::string cpp_literal(std::string_view text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    return out + '"';
}

// Prints [value] and checks that it reads back to the same syntax.
Result<std::string> checked_text(Value const& value, std::string_view name)
{
    std::string text = TRY(syntax_text(value));
    bootstrap_reader::Reader reader(text);
    auto read = reader.read_one();
    if (read.is_error() || !same_syntax(read.value(), value))
        return Error(msg::does_not_read_back(name));
    return text;
}

} // namespace

Result<std::string> syntax_text(Value const& value)
{
    // Pending work: a value to print, or a fixed piece of text; a closing
    // parenthesis also ends the list [closes], whose cells leave the path.
    struct Item {
        Value const* value;
        std::string_view text;
        Value const* closes { nullptr };
    };
    std::string out;
    std::vector<Item> work { { &value, {} } };
    // The cells of the lists being printed: meeting one again means a cycle;
    // shared structure elsewhere is printed twice.
    std::unordered_set<RefCountedBase const*> open;
    while (!work.empty()) {
        Item item = work.back();
        work.pop_back();
        if (!item.value) {
            out += item.text;
            for (Value const* cell = item.closes; cell && cell->is_pair(); cell = &cell->cdr())
                open.erase(cell->object());
            continue;
        }
        Value const& current = *item.value;
        if (!current.is_pair()) {
            TRY(append_atom(out, current));
            continue;
        }
        if (is_text(current)) {
            TRY(append_text(out, current));
            continue;
        }
        // Elements are pushed in reverse so that they print in order.
        std::vector<Item> items;
        Value const* cell = &current;
        for (; cell->is_pair(); cell = &cell->cdr()) {
            if (!open.insert(cell->object()).second)
                return Error(msg::cyclic_not_writable);
            if (!items.empty())
                items.push_back({ nullptr, " " });
            items.push_back({ &cell->car(), {} });
        }
        if (!cell->is_nil()) {
            items.push_back({ nullptr, " . " });
            items.push_back({ cell, {} });
        }
        out += '(';
        work.push_back({ nullptr, ")", &current });
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            work.push_back(*it);
    }
    return out;
}

Result<RowTextsSource> row_texts_source(GlobalBindings const& globals)
{
    RowTextsSource source;
    source.text = "// Generated by tools/vorl-build-images from the built library; do not edit.\n"
                  "// One row of the compiled-function table per line: name, parameters, body.\n";
    for (auto const& row : TABLE) {
        std::string params;
        std::string body;
        Value const* global = globals.find(row.name);
        if (!global || !global->is_closure()) {
            source.missing.push_back(row.name);
        } else {
            Closure const& closure = global->as_closure();
            if (!closure.scope->is_empty())
                return Error(msg::captures_scope(row.name));
            params = TRY(checked_text(closure.params, row.name));
            body = TRY(checked_text(closure.body, row.name));
            for (auto const& site : row.literal_sites) {
                auto literal = literal_at(closure.body, site.path);
                if (!literal || !is_text(*literal))
                    return Error(msg::literal_site_not_string(site.slot, row.name));
            }
        }
        source.text += "{ " + cpp_literal(row.name) + ", " + cpp_literal(params) + ", " + cpp_literal(body) + " },\n";
        std::string_view stored_params = source.storage.emplace_back(std::move(params));
        std::string_view stored_body = source.storage.emplace_back(std::move(body));
        source.rows.push_back({ row.name, stored_params, stored_body });
    }
    return source;
}

} // namespace vorl::compiled
