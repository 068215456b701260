// Sites are shared and immutable, and a pair's site is set at most once, so
// copy-site makes a new pair rather than touching the original, and remember
// never replaces a site. Source texts are shown decoded lossily: a file path
// is bytes, not necessarily UTF-8.
#include "machine/primitives/source_sites.h"

#include "support/messages.h"
#include "support/utf8.h"
#include "value/symbols.h"
#include "value/bel_data.h"
#include "os/source_site.h"

#include <string>
#include <vector>

namespace vorl::machine {

namespace {

os::source::SourceSite const* site_of(Value const& value)
{
    return value.is_pair() ? value.as_pair().site() : nullptr;
}

os::source::Source const* source_of(Value const& value)
{
    auto const* site = site_of(value);
    return site ? site->source().ptr() : nullptr;
}

// The site of [origin] when it is a pair with one, else a new empty site.
Ref<os::source::SourceSite> site_or_empty(Value const& origin)
{
    if (origin.is_pair()) {
        if (auto shared = origin.as_pair().shared_site())
            return shared.release_nonnull();
    }
    return make_ref<os::source::SourceSite>(std::nullopt, nullptr);
}

Value location(Value const& value)
{
    auto const* site = site_of(value);
    if (!site || !site->source())
        return Value();
    Value line;
    if (site->line())
        line = value::text_value(std::to_string(*site->line()));
    return Value::list({ value::lossy_text(site->source()->text()), std::move(line) });
}


bool same_file(Value const& x, Value const& y)
{
    auto const* a = source_of(x);
    auto const* b = source_of(y);
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

} // namespace

void remember_site(Pair& form, Value const& origin)
{
    if (!form.has_site())
        form.set_site(site_or_empty(origin));
}

Result<Value> primitive_source(Evaluator&, std::span<Value const> arguments)
{
    if (arguments.size() < 2 || arguments.size() > 3 || !arguments[0].is_symbol())
        return Error(msg::invalid_source_operation);
    Value const& operation = arguments[0];
    Value const& x = arguments[1];
    if (arguments.size() == 2) {
        if (operation.is_symbol("location"))
            return location(x);
        if (operation.is_symbol("located-p"))
            return value::truth(site_of(x) != nullptr);
        return Error(msg::invalid_source_operation);
    }
    Value const& y = arguments[2];
    if (operation.is_symbol("same-file"))
        return value::truth(same_file(x, y));
    if (operation.is_symbol("copy-site"))
        return Value::with_source(x, site_or_empty(y));
    if (operation.is_symbol("remember")) {
        if (!x.is_pair())
            return Error(msg::invalid_source_operation);
        remember_site(x.as_pair(), y);
        return x;
    }
    return Error(msg::invalid_source_operation);
}

} // namespace vorl::machine
