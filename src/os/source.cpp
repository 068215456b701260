// Sources and the `load` rules.
//
// Resolution never reads a file: it canonicalises, checks containment in the
// document root and classifies what it finds. Loads made from a built-in
// document stay among the built-in names and never consult the file system,
// so the library behaves the same wherever the user's document lies. Errors
// carry the system's text for the failing call (errno), and paths as given.
#include "os/source.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/embedded.h"
#include "support/format.h"
#include "support/messages.h"
#include "support/utf8.h"

namespace vorl::os::source {

namespace {

// The components of [path] as sources compare them: "/" for an absolute
// path, then every named part; repeated separators and "." parts make no
// difference except for a leading ".", which stays (as in "./x").
std::vector<std::string_view> components(std::string_view path)
{
    std::vector<std::string_view> parts;
    if (!path.empty() && path.front() == '/')
        parts.push_back("/");
    std::size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '/') {
            ++i;
            continue;
        }
        auto end = path.find('/', i);
        if (end == std::string_view::npos)
            end = path.size();
        auto const part = path.substr(i, end - i);
        if (part != "." || parts.empty())
            parts.push_back(part);
        i = end;
    }
    return parts;
}

bool starts_with_components(std::string_view path, std::string_view prefix)
{
    auto const whole = components(path);
    auto const head = components(prefix);
    if (head.size() > whole.size())
        return false;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (whole[i] != head[i])
            return false;
    }
    return true;
}

// The path without its last component: "" for a one-component relative
// path, nothing for the root or an empty path.
std::optional<std::string> parent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path.empty() || path == "/")
        return std::nullopt;
    auto const slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string();
    auto head = path.substr(0, slash);
    while (head.size() > 1 && head.back() == '/')
        head.remove_suffix(1);
    return std::string(head.empty() ? "/" : head);
}

std::string join(std::string_view directory, std::string_view path)
{
    if (directory.empty())
        return std::string(path);
    std::string joined(directory);
    if (joined.back() != '/')
        joined += '/';
    joined += path;
    return joined;
}

// The canonical form of [path] (absolute, symbolic links resolved), or the
// system's text for the failure. A path holding a NUL byte cannot be passed
// to the system, which would see only the part before it; such a path is
// refused instead.
Result<std::string> canonicalize(std::string const& path)
{
    if (path.find('\0') != std::string::npos)
        return Error(msg::nul_in_path);
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return Error(support::format::os_error(errno));
    std::string canonical(resolved);
    std::free(resolved);
    return canonical;
}

bool has_mode(std::string const& path, mode_t type)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == type;
}

std::optional<std::size_t> bundled_index(std::string_view name)
{
    for (std::size_t i = 0; i < BUNDLED_NAMES.size(); ++i) {
        if (BUNDLED_NAMES[i] == name)
            return i;
    }
    return std::nullopt;
}

Result<std::string> read_file(std::string const& path)
{
    auto failure = [&](int error) { return Error(path + ": " + support::format::os_error(error)); };
    if (path.find('\0') != std::string::npos)
        return Error(path + ": " + msg::nul_in_path);
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failure(errno);
    std::string text;
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        text.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        auto const count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            int const error = errno;
            ::close(fd);
            return failure(error);
        }
        if (count == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    if (support::utf8::validate(text))
        return Error(path + ": " + msg::stream_not_utf8);
    support::utf8::drop_byte_order_mark(text);
    return text;
}

} // namespace

std::string_view bundled_text(std::size_t index)
{
    static auto const texts = [] {
        std::array<std::string_view, BUNDLED_NAMES.size()> found {};
        auto const blobs = support::embedded::library_texts();
        for (std::size_t i = 0; i < BUNDLED_NAMES.size(); ++i)
            found[i] = support::embedded::find(blobs, BUNDLED_NAMES[i]).value_or(std::string_view());
        return found;
    }();
    return texts.at(index);
}

Text Text::borrowed(std::string_view text)
{
    Text result;
    result.m_borrowed = text;
    return result;
}

Text Text::owned(std::string text)
{
    Text result;
    result.m_owned = std::move(text);
    result.m_is_owned = true;
    return result;
}

Result<Ref<Source>> Source::bundled(std::string_view name)
{
    if (!bundled_index(name))
        return Error(msg::unknown_bundled_source(name));
    return make_ref<Source>(Kind::Bundled, std::string(name));
}

Ref<Source> Source::file(std::string path)
{
    return make_ref<Source>(Kind::File, std::move(path));
}

std::string_view Source::last_component() const
{
    auto const parts = components(m_text);
    if (parts.empty() || parts.back() == "/")
        return {};
    return parts.back();
}

Result<Text> Source::read() const
{
    if (is_bundled()) {
        auto const index = bundled_index(m_text);
        if (!index)
            return Error(msg::unknown_bundled_source(m_text));
        return Text::borrowed(bundled_text(*index));
    }
    return Text::owned(TRY(read_file(m_text)));
}

bool Source::matches_bundle(std::string_view name, std::string_view text) const
{
    if (last_component() != name)
        return false;
    auto const index = bundled_index(name);
    return index && bundled_text(*index) == text;
}

bool Source::operator==(Source const& other) const
{
    if (m_kind != other.m_kind)
        return false;
    if (is_bundled())
        return m_text == other.m_text;
    return components(m_text) == components(other.m_text);
}

Result<Document> Document::stdin_document()
{
    std::string directory(PATH_MAX, '\0');
    while (!::getcwd(directory.data(), directory.size())) {
        if (errno != ERANGE)
            return Error(msg::working_directory(support::format::os_error(errno)));
        directory.resize(directory.size() * 2);
    }
    directory.resize(directory.find('\0'));
    auto root = canonicalize(directory);
    if (root.is_error())
        return Error(msg::working_directory(root.error().message));
    return Document(root.release_value());
}

Result<Document> Document::file(std::string_view path)
{
    auto canonical = canonicalize(std::string(path));
    if (canonical.is_error())
        return Error(std::string(path) + ": " + canonical.error().message);
    auto document = TRY(stdin_document());
    if (!starts_with_components(canonical.value(), document.m_root)) {
        auto directory = parent(canonical.value());
        if (!directory)
            return Error(msg::document_has_no_parent);
        document.m_root = std::move(*directory);
    }
    document.push(Source::file(canonical.release_value()));
    return document;
}

Result<std::string> Document::authorize(std::string_view root, std::string_view path)
{
    auto canonical = canonicalize(std::string(path));
    if (canonical.is_error())
        return Error(msg::load_source(path, canonical.error().message));
    if (!starts_with_components(canonical.value(), root))
        return Error(msg::load_read_denied(canonical.value()));
    return canonical.release_value();
}

Result<Ref<Source>> Document::resolve(std::string_view path, Source const* loading) const
{
    // Only relative paths that name something on this machine.
    if (path.empty() || path.front() == '/' || path.front() == '~' || path.find("://") != std::string_view::npos)
        return Error(msg::load_expects_relative_path(path));

    // Paths are relative to the loading source, else to the running one.
    Source const* base = loading;
    if (!base && !m_stack.empty())
        base = m_stack.back().ptr();

    RefPtr<Source> result;
    if (base && base->is_bundled()) {
        // A built-in document reaches only built-in documents.
        auto const target = join(parent(base->text()).value_or(std::string()), path);
        auto const wanted = components(target); // views into target
        for (auto const name : BUNDLED_NAMES) {
            if (components(name) == wanted) {
                result = make_ref<Source>(Source::Kind::Bundled, std::string(name));
                break;
            }
        }
        if (!result)
            return Error(msg::no_bundled_source(path));
    } else {
        // A file inside the root; a bare vorl.vorl.md that is absent means
        // the built-in copy.
        std::string directory = m_root;
        if (base) {
            if (auto above = parent(base->text()))
                directory = std::move(*above);
        }
        auto const candidate = join(directory, path);
        if (path == "vorl.vorl.md") {
            struct stat status;
            if (::lstat(candidate.c_str(), &status) != 0 && errno == ENOENT)
                result = make_ref<Source>(Source::Kind::Bundled, std::string(path));
        }
        if (!result) {
            auto canonical = TRY(authorize(m_root, candidate));
            if (has_mode(canonical, S_IFDIR))
                canonical = TRY(authorize(m_root, join(canonical, "MAIN.vorl.md")));
            if (!has_mode(canonical, S_IFREG))
                return Error(msg::load_expected_regular_file(canonical));
            result = Source::file(std::move(canonical));
        }
    }

    // A source already being run cannot be loaded again inside itself.
    for (auto const& running : m_stack) {
        if (*running == *result)
            return Error(msg::cyclic_load(result->text()));
    }
    return result.release_nonnull();
}

} // namespace vorl::os::source
