// vorl-image-dump IMAGE: prints a startup image node by node, the way the
// decoder reads it, and stops at the first byte it cannot read, naming the
// offset. It parses the bytes on its own rather than through the decoder, so
// that a decoder fault shows as a difference between the two.
#include "support/format.h"
#include "value/primitive.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// One cursor, m_position, moves through the bytes, and every reader checks the remaining length
// before moving it. A reader that fails has already printed the error, so its caller just returns
// false or an empty optional. Text is printed as it is read, which leaves the good part of a
// broken image visible.
class Dump {
public:
    explicit Dump(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes))
    {
    }

    bool run()
    {
        // The length test comes first because forming an iterator four bytes into a shorter vector
        // would be undefined.
        if (m_bytes.size() < 4 || std::string(m_bytes.begin(), m_bytes.begin() + 4) != "VLS4")
            return fail("no VLS4 magic");
        m_position = 4;
        auto root = word();
        auto bindings = word();
        if (!root || !bindings)
            return false;
        std::printf("root #%u, %u bindings\n", *root, *bindings);
        for (uint32_t i = 0; i < *bindings; ++i) {
            auto name = word();
            auto value = word();
            if (!name || !value)
                return false;
            std::printf("  binding #%u = #%u\n", *name, *value);
        }
        auto count = word();
        if (!count)
            return false;
        std::printf("%u nodes\n", *count);
        for (uint32_t i = 0; i < *count; ++i) {
            // The offset printed is that of the node's tag byte, taken before node() moves on. In
            // an image with no bindings node 0 is at 16: magic, root, binding count and node count
            // take four bytes each. One binding adds eight, giving 24.
            std::printf("#%u @%zu ", i, m_position);
            if (!node())
                return false;
            std::printf("\n");
        }
        // The subtraction cannot wrap, since m_position never passes the end. A tail shorter than
        // four bytes, or one with another start, is not taken for the section and is reported as
        // unused bytes below.
        if (m_bytes.size() - m_position >= 4 && std::string(m_bytes.begin() + m_position, m_bytes.begin() + m_position + 4) == "ATCH"
            && !attach_section())
            return false;
        if (m_position != m_bytes.size())
            return fail("unused bytes after the last node");
        std::printf("%u scopes, %zu bytes\n", m_scopes, m_bytes.size());
        return true;
    }

private:
    // What attaching the compiled library to the image would compute: the
    // REPL flag, the library closures (definition list node, seed, host
    // closure node) and the library and stream guards (name, value nodes).
    bool attach_section()
    {
        std::printf("attach section @%zu", m_position);
        m_position += 4;
        auto repl = byte();
        // Each read is tried only if the one before it succeeded, so a truncated record gives one
        // error and leaves the cursor where reading stopped. The same chaining is used for the
        // records below.
        auto closures = repl ? word() : std::nullopt;
        if (!closures)
            return false;
        std::printf(", repl %u, %u closures\n", unsigned(*repl), *closures);
        for (uint32_t i = 0; i < *closures; ++i) {
            auto list = word();
            auto seed = list ? word() : std::nullopt;
            auto host = seed ? word() : std::nullopt;
            if (!host)
                return false;
            std::printf("  closure list #%u seed %u host #%u\n", *list, *seed, *host);
        }
        // The two guards carry no tag in the bytes. Their order alone tells them apart, and it
        // must match the order in write_attach_section.
        for (char const* guard : { "library", "stream" }) {
            auto count = word();
            if (!count)
                return false;
            std::printf("%s guard, %u names\n", guard, *count);
            for (uint32_t i = 0; i < *count; ++i) {
                auto name = word();
                auto value = name ? word() : std::nullopt;
                if (!value)
                    return false;
                std::printf("  #%u = #%u\n", *name, *value);
            }
        }
        return true;
    }

    // The newline first ends a node line that is probably half printed. Returning false lets
    // callers write return fail(...). A length error gives the start of the item that did not fit,
    // while a bad tag or site kind gives the byte after it, which has already been consumed.
    bool fail(char const* what)
    {
        std::printf("\nerror at byte %zu: %s\n", m_position, what);
        return false;
    }

    std::optional<uint8_t> byte()
    {
        if (m_position + 1 > m_bytes.size()) {
            fail("truncated");
            return std::nullopt;
        }
        return m_bytes[m_position++];
    }

    // Little-endian, folded from the highest byte down: the bytes 2C 01 00 00 give 0, 0, 1 and
    // then 1 * 256 + 44 = 300.
    std::optional<uint32_t> word()
    {
        if (m_position + 4 > m_bytes.size()) {
            fail("truncated");
            return std::nullopt;
        }
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | m_bytes[m_position + size_t(i)];
        m_position += 4;
        return value;
    }

    std::optional<std::string> text()
    {
        auto length = word();
        if (!length)
            return std::nullopt;
        // The bound is checked before the string is built. The length word is already consumed, so
        // the error offset is that of the first text byte.
        if (m_position + *length > m_bytes.size()) {
            fail("text runs past the end");
            return std::nullopt;
        }
        std::string text(m_bytes.begin() + long(m_position), m_bytes.begin() + long(m_position + *length));
        m_position += *length;
        return text;
    }

    bool binding_records(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) {
            auto name = word();
            auto value = word();
            if (!name || !value)
                return false;
            std::printf(" #%u=#%u", *name, *value);
        }
        return true;
    }

    // Scopes are numbered by first appearance, apart from the nodes. With two scopes seen, 0 and 1
    // refer back and have nothing after the number, 2 is followed by its definition, and 3 is an
    // error. The definition holds node numbers, not closures, so scopes never nest here.
    bool scope()
    {
        auto index = word();
        if (!index)
            return false;
        std::printf(" scope %u", *index);
        if (*index < m_scopes)
            return true;
        if (*index > m_scopes)
            return fail("scope referenced before it is defined");
        ++m_scopes;
        std::printf(" {");
        for (int slot = 0; slot < 2; ++slot) {
            auto present = byte();
            if (!present)
                return false;
            std::printf(" slot%d:", slot);
            if (*present == 0)
                std::printf(" -");
            else if (!binding_records(1))
                return false;
        }
        auto count = word();
        if (!count)
            return false;
        std::printf(" map %u:", *count);
        if (!binding_records(*count))
            return false;
        std::printf(" }");
        return true;
    }

    bool pair()
    {
        auto car = word();
        auto cdr = word();
        auto library = byte();
        auto site = car && cdr && library ? byte() : std::nullopt;
        if (!site)
            return false;
        std::printf("pair car #%u cdr #%u%s", *car, *cdr, *library ? " library" : "");
        if (*site == 1) {
            std::printf(" site(empty)");
        } else if (*site == 2) {
            auto name = text();
            auto line = name ? word() : std::nullopt;
            if (!line)
                return false;
            std::printf(" site %s:%u", vorl::support::format::quoted(*name).c_str(), *line);
        } else if (*site != 0) {
            return fail("bad site kind");
        }
        auto expansion = byte();
        if (!expansion)
            return false;
        // The order in the bytes is valid, immediate, macro, form; the line printed names the form
        // first.
        if (*expansion) {
            auto valid = byte();
            auto immediate = valid ? byte() : std::nullopt;
            auto macro = immediate ? word() : std::nullopt;
            auto form = macro ? word() : std::nullopt;
            if (!form)
                return false;
            std::printf(" expansion #%u by #%u%s%s", *form, *macro, *valid ? " valid" : "", *immediate ? " immediate" : "");
        }
        return true;
    }

    // A node has no length field, so each case must consume exactly what write_node puts out for
    // that tag. One byte too many or too few would shift every node after it.
    bool node()
    {
        auto tag = byte();
        if (!tag)
            return false;
        switch (*tag) {
        case 0:
            std::printf("nil");
            return true;
        case 1: {
            auto name = text();
            if (name)
                std::printf("symbol %s", vorl::support::format::quoted(*name).c_str());
            return name.has_value();
        }
        case 2: {
            auto code = word();
            if (code)
                std::printf("char U+%04X", *code);
            return code.has_value();
        }
        case 3: {
            auto id = byte();
            if (!id)
                return false;
            // An id with no known primitive is printed and does not stop the dump: the record is
            // one byte whatever the id, so the next node can still be found.
            auto primitive = vorl::value::primitive_from_id(*id);
            std::printf("primitive %u %s", *id, primitive ? std::string(vorl::value::primitive_name(*primitive)).c_str() : "(unknown)");
            return true;
        }
        case 4:
            return pair();
        case 5: {
            auto params = word();
            auto body = params ? word() : std::nullopt;
            if (!body)
                return false;
            std::printf("closure params #%u body #%u", *params, *body);
            if (!scope())
                return false;
            auto compile = byte();
            if (compile && *compile)
                std::printf(" compiled");
            return compile.has_value();
        }
        case 6: {
            auto id = word();
            if (id)
                std::printf("stream %u", *id);
            return id.has_value();
        }
        // Without a length there is no way to skip an unknown node, so the dump ends here.
        default:
            return fail("unknown node tag");
        }
    }

    std::vector<uint8_t> m_bytes;
    size_t m_position { 0 };
    // Number of scopes defined so far, which is also the one new number that scope() accepts next.
    uint32_t m_scopes { 0 };
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorl-image-dump IMAGE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "vorl-image-dump: cannot open %s\n", argv[1]);
        return 1;
    }
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return Dump(std::move(bytes)).run() ? 0 : 1;
}
