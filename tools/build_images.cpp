// vorl-build-images LIBRARY_DIR OUTPUT_DIR: builds the four startup images
// and the row texts of the compiled-function table from the library sources.
//
// Every evaluator starts from the seed image, decoded like any other image,
// and the library is loaded through the interpreter's own paths: the kernel
// files of library/boot/ form by form, then the built-in documents as loads
// run them. One evaluator grows through the library, command-line evaluator
// and REPL images, each written when its documents are in; the router image
// is built apart, from the seed, the kernel and cli.vorl.md only.
//
// The library image holds vorl.vorl.md without the standard library that
// vorl.vorl.md loads: while it runs, the primitive designator load resolves
// to a host closure that passes that one load over (bootstrap-primitives may
// map a name to a host closure), and the binding is put back afterwards.
//
// Once the Bel library and the reader are in, the library is complete: the
// names that the planners guard are derived from it then and bound for the
// three library images (vorl/expansion-names).
//
// Output is byte-deterministic for identical inputs, and a file is rewritten
// only when its bytes change. Any failure prints "vorl-build-images: " and the
// located message, and exits with status 1, which fails the build.
#include "library_boot.h"
#include "cli/hooks.h"

#include "bootstrap_reader/reader.h"
#include "compiled/attach.h"
#include "compiled/plan/planner.h"
#include "compiled/table.h"
#include "compiled/row_texts.h"
#include "value/bel_data.h"
#include "evaluator/closure.h"
#include "evaluator/evaluator.h"
#include "os/source.h"
#include "image_writer/image_writer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace vorl;

namespace {

Result<void> write_if_changed(std::string const& path, std::string_view bytes)
{
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == bytes)
                return {};
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        return Error(path + ": cannot be written");
    return {};
}

// With [attach_rows], the image carries the attach section for attaching
// the compiled library with the REPL rows (true) or without (false).
Result<void> write_image(evaluator::Evaluator& evaluator, Value const& root, std::string const& path,
    std::optional<bool> attach_rows = std::nullopt)
{
    std::optional<evaluator::PreparedAttach> attach;
    if (attach_rows)
        attach = compiled::prepare_attach(evaluator, *attach_rows);
    auto bytes = TRY(image_writer::encode(evaluator, root, attach ? &*attach : nullptr));
    return write_if_changed(path, std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
}

std::unique_ptr<evaluator::Evaluator> seeded(bool repl_host)
{
    auto bindings = image_writer::seed_bindings();
    if (!repl_host) {
        std::erase_if(bindings, [](auto const& binding) { return binding.first->text() == "vorl/repl-host"; });
        for (auto& binding : bindings) {
            if (binding.first->text() != "bootstrap-primitives")
                continue;
            std::vector<Value> kept;
            for (auto const& entry : MUST(value::proper_list(binding.second))) {
                if (!entry.car().is_symbol("vorl/repl-host"))
                    kept.push_back(entry);
            }
            binding.second = value::list(std::move(kept));
        }
    }
    return std::move(image_writer::decode_heap(bindings).evaluator);
}

// Native entries in force while the library loads, so that the evaluator's
// own steps run natively instead of step by step.
//
// attach checks the rows whose definitions exist so far against the heap
// being built and installs their entries; like every attachment it flags
// the library data they depend on, but as interim library cells, which the
// images do not keep: what a host global holds only while the library loads
// (the evaluator's cells, say) is no library data once it is complete. Any
// host form that binds a global stales them all, and a bootstrap block binds
// one with nearly every form. refresh re-stamps them after such a form when
// every global bound at attachment is still bound to the same value and no
// library data changed: only new names came, and the entries read globals by
// name, so they still answer what the closures they belong to would answer.
// Otherwise they stay stale until the next attach, and the evaluator
// interprets. Neither changes what is built: the images come out byte for
// byte as when everything is interpreted.
class NativeArming {
public:
    // With [snapshot], the library snapshot of the attachment goes there.
    Result<void> attach(evaluator::Evaluator& evaluator, evaluator::library::Library* snapshot = nullptr)
    {
        m_closures.clear();
        m_bindings.clear();
        if (compiled::compiled_disabled())
            return {};
        auto texts = TRY(compiled::row_texts_source(evaluator.globals()));
        std::vector<compiled::TableRow> rows;
        std::vector<compiled::RowText> row_texts;
        for (size_t index = 0; index < compiled::TABLE.size(); ++index) {
            auto const& row = compiled::TABLE[index];
            if (!row.attach_always || std::find(texts.missing.begin(), texts.missing.end(), row.name) != texts.missing.end())
                continue;
            rows.push_back(row);
            row_texts.push_back(texts.rows[index]);
        }
        if (!compiled::attach_rows(evaluator, false, rows, row_texts, snapshot, compiled::Protection::interim))
            return {};
        for (auto const& row : rows) {
            Value const* value = evaluator.globals().find(row.name);
            if (value && value->is_closure() && value->as_closure().native_entry)
                m_closures.emplace_back(value->as_closure());
        }
        for (auto const& [name, value] : evaluator.globals().map())
            m_bindings.emplace_back(name, value);
        return {};
    }

    void refresh(evaluator::Evaluator& evaluator)
    {
        if (m_closures.empty() || m_closures.front()->native_stamp.library_mutations != evaluator.library_mutations())
            return;
        for (auto const& [name, value] : m_bindings) {
            Value const* now = evaluator.globals().find(*name);
            if (!now || !value::identical(*now, value))
                return;
        }
        for (auto& closure : m_closures)
            closure->native_stamp.bindings = evaluator.globals().generation();
    }

    bool attached() const { return !m_closures.empty(); }

    library_boot::Arming arming()
    {
        return {
            [this](evaluator::Evaluator& evaluator) { return attach(evaluator); },
            after_host_form(),
        };
    }

    document::HostFormHook after_host_form()
    {
        return [this](evaluator::Evaluator& evaluator) { refresh(evaluator); };
    }

private:
    std::vector<Ref<evaluator::Closure>> m_closures;
    std::vector<std::pair<Ref<Name>, Value>> m_bindings;
};

Result<Value> evaluate_text(evaluator::Evaluator& evaluator, std::string_view text)
{
    bootstrap_reader::Reader reader(text);
    auto form = TRY(reader.read_one());
    return evaluator.runtime_form(form);
}

// Runs vorl.vorl.md with its load of stdlib.vorl.md passed over.
Result<void> run_core_document_alone(evaluator::Evaluator& evaluator)
{
    TRY(evaluate_text(evaluator, "(vorl-bind 'vorl/builder-primitives bootstrap-primitives)"));
    TRY(evaluate_text(evaluator,
        "(vorl-bind 'bootstrap-primitives"
        "  (join (join 'load (fn (path) (if (= path \"stdlib.vorl.md\") nil (load path))))"
        "        bootstrap-primitives))"));
    auto run = library_boot::run_bundled(evaluator, "vorl.vorl.md");
    TRY(evaluate_text(evaluator, "(vorl-bind 'bootstrap-primitives vorl/builder-primitives)"));
    return run;
}

// Binds the names that the planners guard (compiled/plan/expansions.cpp),
// derived from the complete library. The library's expanders run in a copy of
// [evaluator] decoded from its image, with native entries attached there:
// nothing of the copy reaches the images.
Result<void> store_expansion_names(evaluator::Evaluator& evaluator)
{
    std::vector<image_writer::Binding> bindings;
    for (auto const& [name, value] : evaluator.globals().map())
        bindings.emplace_back(name, value);
    auto copy = std::move(image_writer::decode_heap(bindings).evaluator);
    NativeArming arming;
    evaluator::library::Library snapshot;
    TRY(arming.attach(*copy, &snapshot));
    // Active, the copy keeps the expansions of the expanders' own macro calls.
    if (arming.attached()) {
        copy->set_library(std::move(snapshot));
        copy->set_compiler(evaluator::CompilerActive { copy->native_stamp(), copy->generation() });
    }
    return compiled::plan::store_expansion_names(*copy, evaluator);
}

Result<void> build(std::string const& library, std::string const& output)
{
    std::string boot = library + "/boot";

    // The router: the kernel without its boot documents, and the routing
    // policy. Its seed lacks vorl/repl-host, so no native entry attaches to
    // it.
    {
        auto router = seeded(false);
        TRY(library_boot::boot_kernel(*router, boot, {}, false));
        TRY(library_boot::run_bundled(*router, "cli.vorl.md"));
        TRY(write_image(*router, Value::nil(), output + "/router.image"));
    }

    auto evaluator = seeded(true);
    NativeArming arming;
    TRY(library_boot::boot_kernel(*evaluator, boot, arming.arming()));
    for (auto name : { "bel.vorl.md", "repl-reader.vorl.md" }) {
        TRY(arming.attach(*evaluator));
        TRY(library_boot::run_bundled(*evaluator, name, arming.after_host_form()));
    }
    TRY(store_expansion_names(*evaluator));
    TRY(run_core_document_alone(*evaluator));
    TRY(write_image(*evaluator, Value::nil(), output + "/library.image", false));

    TRY(library_boot::run_bundled(*evaluator, "stdlib.vorl.md"));
    TRY(write_image(*evaluator, Value::nil(), output + "/cli.image", false));

    TRY(library_boot::run_bundled(*evaluator, "repl.vorl.md"));
    auto start = TRY(os::source::Source::bundled("repl-start.vorl.md"));
    auto start_text = TRY(start->read());
    std::string text(start_text.view());
    Value state;
    if (!evaluator->globals().find("vorl/repl-init"))
        std::fprintf(stderr, "vorl-build-images: vorl/repl-init is not defined; the REPL image has no state\n");
    else state = TRY(evaluator->in_document(start, [&](evaluator::Evaluator& evaluator) {
        std::vector<Value> arguments;
        arguments.push_back(value::text_value(text));
        return evaluator.runtime_call("vorl/repl-init", std::move(arguments));
    }));
    TRY(write_image(*evaluator, state, output + "/repl.image", true));

    auto texts = TRY(compiled::row_texts_source(evaluator->globals()));
    for (auto name : texts.missing)
        std::fprintf(stderr, "vorl-build-images: no host closure for compiled row %.*s\n", int(name.size()), name.data());
    TRY(write_if_changed(output + "/row_texts.inc", texts.text));
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    cli::install_hooks();
    if (argc != 3) {
        std::fprintf(stderr, "usage: vorl-build-images LIBRARY_DIR OUTPUT_DIR\n");
        return 2;
    }
    auto result = build(argv[1], argv[2]);
    if (result.is_error()) {
        std::fprintf(stderr, "vorl-build-images: %s\n", result.error().message.c_str());
        return 1;
    }
    return 0;
}
