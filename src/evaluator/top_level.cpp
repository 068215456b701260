// Top-level evaluation: how the rest of the program runs Bel. Every entry
// starts a fresh host machine in an empty scope at depth 0, and finds the Bel
// globals it needs by name in the host global table at every call, so a
// library that rebinds a hook is followed from the next call on.
//
// The Bel-level evaluator of the image (bootstrap-evaluator) does all of Bel;
// the host only prefixes its failures once with "Bel evaluator: ".
#include "evaluator/evaluator.h"
#include "support/messages.h"

#include "value/syntax.h"
#include "value/pair.h"
#include "value/bel_data.h"


namespace vorl::evaluator {

namespace {

Value const* global(Evaluator const& evaluator, std::string_view name)
{
    return evaluator.globals().find(name);
}

} // namespace

Result<Value> Evaluator::evaluate_bel(Value form)
{
    // A plan that fails is dropped unseen and the form evaluated from the
    // start: plans are made only of shapes that change nothing before they
    // can fail. It would fail again the same way, so until the next change
    // the form counts as having no plan. The form's own evaluation may change
    // data (a read takes its text from the queue): the absence of a plan
    // holds past that change too, and the next change after it replans.
    Value failed;
    if (auto plan = plan_for(form)) {
        auto planned = runtime_form(std::move(*plan));
        if (planned.ok())
            return planned;
        if (m_plan_cache && value::identical(m_plan_cache->form, form)) {
            m_plan_cache->plan.reset();
            failed = form;
        }
    }
    auto const* evaluator = global(*this, "bootstrap-evaluator");
    if (!evaluator)
        return Error(msg::bundled_evaluator_not_installed);
    std::vector<Value> arguments;
    arguments.push_back(std::move(form));
    auto result = apply(*evaluator, std::move(arguments));
    if (!failed.is_nil() && m_plan_cache && value::identical(m_plan_cache->form, failed) && !m_plan_cache->plan)
        m_plan_cache->generation = m_generation;
    if (result.is_error())
        return Error(msg::bel_evaluator(result.error().message));
    return result;
}

std::optional<Value> Evaluator::plan_for(Value const& form)
{
    if (!form.is_pair() || !m_hooks.plan || !compiler_active())
        return std::nullopt;
    if (m_plan_cache && m_plan_cache->generation == m_generation && value::identical(m_plan_cache->form, form))
        return m_plan_cache->plan;
    if (m_globals.map().empty())
        return std::nullopt;
    auto const* globe = global(*this, "globe");
    if (!globe || !m_library.initial_forms(*globe))
        return std::nullopt;
    auto plan = m_hooks.plan(*this, form);
    m_plan_cache = PlanCache { form, plan, m_generation };
    return plan;
}

Result<bool> Evaluator::values_equal(Value a, Value b)
{
    auto const* equal = global(*this, "=");
    if (!equal)
        return value::structurally_equal(a, b);
    std::vector<Value> arguments;
    arguments.push_back(std::move(a));
    arguments.push_back(std::move(b));
    auto answer = TRY(apply(*equal, std::move(arguments)));
    return answer.is_true();
}

bool Evaluator::has_bel_reader() const
{
    return global(*this, "vorl/reader-form") != nullptr;
}

Result<bool> Evaluator::document_output(Value form)
{
    auto const* policy = global(*this, "document-output-p");
    if (!policy)
        return Error(msg::output_policy_not_installed);
    std::vector<Value> arguments;
    arguments.push_back(std::move(form));
    auto answer = TRY(apply(*policy, std::move(arguments)));
    return answer.is_true();
}

std::optional<Value> Evaluator::public_cell(Value const& name, Value const& environment)
{
    if (!name.is_symbol())
        return std::nullopt;
    // Made once: this runs for every global a Bel-level lookup reads.
    thread_local Ref<Name> const globe_name = Name::make("globe");
    auto const* globe = m_globals.find(*globe_name);
    if (!globe || !value::identical(*globe, environment))
        return std::nullopt;
    if (!m_public_cells || !value::identical(m_public_cells->environment, environment)) {
        // Rebuild: the first entry of a name wins; a cyclic or malformed list
        // stores nothing, so every call retries until the list is well formed.
        // The pairs read are watched: a store into one drops the index.
        PublicCells cells;
        bool malformed = false;
        auto end = value::walk_spine(environment, [&](Pair const& cell) {
            Value const& entry = cell.car();
            const_cast<Pair&>(cell).watch(true, true);
            if (entry.is_pair()) {
                entry.as_pair().watch(true, false);
                Value const& key = entry.as_pair().car();
                if (key.is_symbol())
                    cells.index.try_emplace(Ref<Name>(key.as_name()), entry);
            } else if (!entry.is_nil()) {
                malformed = true;
            }
            return !malformed;
        });
        if (end != value::SpineEnd::Nil)
            return std::nullopt;
        cells.environment = environment;
        m_public_cells = std::move(cells);
    }
    // A well-formed list without the name: nil, what a walk would find.
    auto found = m_public_cells->index.find(name.as_name());
    if (found == m_public_cells->index.end())
        return Value();
    return found->second;
}

RefPtr<os::source::Source> Evaluator::source() const
{
    if (m_context.current_source)
        return m_context.current_source;
    if (m_context.document && !m_context.document->stack().empty())
        return m_context.document->stack().back();
    return nullptr;
}

Result<Value> Evaluator::in_document(Ref<os::source::Source> source, std::function<Result<Value>(Evaluator&)> const& operation)
{
    if (m_context.document)
        m_context.document->push(source);
    RefPtr<os::source::Source> previous = std::move(m_context.current_source);
    m_context.current_source = source;
    auto result = operation(*this);
    m_context.current_source = std::move(previous);
    if (m_context.document)
        m_context.document->pop();
    return result;
}

Result<std::string> Evaluator::format_value(Value value)
{
    if (m_printer_running)
        return Error(msg::bel_printer_already_running);
    Value const* printer_globe = m_globals.find("vorl/printer-globe");
    if (!printer_globe || !printer_globe->is_pair())
        return Error(msg::bel_printer_not_initialized);
    m_printer_running = true;
    std::vector<Value> arguments;
    arguments.push_back(std::move(value));
    auto printed = runtime_call("vorl/print-text", std::move(arguments));
    m_printer_running = false;
    if (printed.is_error())
        return printed.release_error();
    return value::bel_text(printed.value());
}

std::string Evaluator::error_text(Value value)
{
    Value const* printer_globe = m_globals.find("vorl/printer-globe");
    if (!m_printer_running && printer_globe && printer_globe->is_pair()) {
        bool is_symbol = value.is_nil() || value.is_symbol();
        std::string name = value.is_symbol() ? std::string(value.symbol_text()) : std::string("nil");
        auto printed = format_value(std::move(value));
        if (printed.ok())
            return printed.release_value();
        if (is_symbol)
            return name;
        return msg::could_not_print_error(printed.error().message);
    }
    if (value.is_symbol())
        return std::string(value.symbol_text());
    if (value.is_nil())
        return "nil";
    return msg::printer_unavailable;
}

} // namespace vorl::evaluator
