// Sources: where the text of a program comes from, either a document built
// into the program or a file; and the document context that bounds `load`.
//
// A source is shared by everything that remembers where a form came from (the
// evaluator's current source, readers, source sites), so it is reference
// counted and immutable. File sources hold canonical paths: two sources are the
// same file exactly when their paths have the same components. Paths are POSIX
// byte strings handled here directly rather than through std::filesystem, so
// that every path in a message is shown exactly as the system gave it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/ref_counted.h"
#include "support/result.h"

namespace vorl::os::source {

// The built-in documents, in table order. Their texts are the files of the
// same names under library/, embedded at build time.
inline constexpr std::array<std::string_view, 11> BUNDLED_NAMES = {
    "vorl.vorl.md",
    "stdlib.vorl.md",
    "bel.vorl.md",
    "base.bel",
    "bootstrap-assignment.bel",
    "scratch.vorl.md",
    "repl-start.vorl.md",
    "repl-reader.vorl.md",
    "repl.vorl.md",
    "cli.vorl.md",
    "trace.vorl.md",
};

// The embedded text of built-in document [index] of BUNDLED_NAMES.
std::string_view bundled_text(std::size_t index);

// The text of a source: borrowed for a built-in document, which lives for the
// whole run, owned for a file.
class Text {
public:
    static Text borrowed(std::string_view text);
    static Text owned(std::string text);

    std::string_view view() const { return m_is_owned ? std::string_view(m_owned) : m_borrowed; }
    operator std::string_view() const { return view(); }

private:
    std::string m_owned;
    std::string_view m_borrowed;
    bool m_is_owned { false };
};

class Source : public RefCounted<Source> {
public:
    enum class Kind : std::uint8_t {
        Bundled,
        File,
    };

    // A built-in source must name a row of BUNDLED_NAMES; a file source holds
    // a path, canonical wherever the load rules make one.
    Source(Kind kind, std::string text)
        : m_kind(kind)
        , m_text(std::move(text))
    {
    }

    // The built-in source named [name], compared byte for byte;
    // "unknown bundled source: NAME" otherwise.
    static Result<Ref<Source>> bundled(std::string_view name);

    // The file source of [path].
    static Ref<Source> file(std::string path);

    Kind kind() const { return m_kind; }
    bool is_bundled() const { return m_kind == Kind::Bundled; }

    // The built-in name or the file path, as messages show it.
    std::string const& text() const { return m_text; }

    // The last path component of the text (a built-in name is one component).
    std::string_view last_component() const;

    // The whole text: a built-in's embedded text, or the file read as UTF-8
    // ("PATH: REASON" when it cannot be opened, read or decoded).
    Result<Text> read() const;

    // Whether this source's last component is [name], [name] is a built-in
    // document and [text] is byte for byte that document's text: recognises an
    // unchanged copy of a built-in library document.
    bool matches_bundle(std::string_view name, std::string_view text) const;

    // Same kind, and equal built-in names or equal path components.
    bool operator==(Source const& other) const;

private:
    Kind m_kind;
    std::string m_text;
};

class Document {
public:
    // The document of piped input, the command line and the REPL: rooted at
    // the canonical working directory, nothing on the stack.
    static Result<Document> stdin_document();

    // The document of an entry file: rooted at the working directory when the
    // file lies inside it, else at the file's directory; the file is on the stack.
    static Result<Document> file(std::string_view path);

    // The canonical form of [path] when it lies inside [root];
    // "load source PATH: REASON" or "load source read denied: PATH" otherwise.
    static Result<std::string> authorize(std::string_view root, std::string_view path);

    // The source that `load` of [path] means when made from [loading], or from
    // the top of the stack when there is none. Pushes nothing.
    Result<Ref<Source>> resolve(std::string_view path, Source const* loading) const;

    std::string const& root() const { return m_root; }
    std::vector<Ref<Source>> const& stack() const { return m_stack; }
    void push(Ref<Source> source) { m_stack.push_back(std::move(source)); }
    void pop() { m_stack.pop_back(); }

private:
    explicit Document(std::string root)
        : m_root(std::move(root))
    {
    }

    std::string m_root;
    std::vector<Ref<Source>> m_stack;
};

} // namespace vorl::os::source
