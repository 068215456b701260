// A Codex adapter for the unit tests. Each request names what to do:
//   reply:TEXT   status 0 with TEXT        error:TEXT   status 1 with TEXT
//   status:N     status N with a frame     empty        status 0, empty frame
//   status-only  status 0, then exit       exit         exit without answering
//   oversized    a frame header over the limit
//   bad-utf8     status 0 with a frame that is not UTF-8
//   linger       reply, then ignore the end of input and stay alive
// Anything else is answered with "got N bytes".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

static bool read_exact(char* buffer, size_t size)
{
    while (size > 0) {
        ssize_t count = ::read(0, buffer, size);
        if (count <= 0)
            return false;
        buffer += count;
        size -= static_cast<size_t>(count);
    }
    return true;
}

static void write_all(std::string const& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = ::write(1, bytes.data() + done, bytes.size() - done);
        if (count <= 0)
            std::exit(1);
        done += static_cast<size_t>(count);
    }
}

static std::string frame(std::string const& text, uint32_t length)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((length >> shift) & 0xFF));
    return bytes + text;
}

static std::string frame(std::string const& text) { return frame(text, static_cast<uint32_t>(text.size())); }

static bool starts(std::string const& text, char const* prefix, std::string& rest)
{
    std::string p(prefix);
    if (text.compare(0, p.size(), p) != 0)
        return false;
    rest = text.substr(p.size());
    return true;
}

int main()
{
    bool linger = false;
    for (;;) {
        unsigned char length_bytes[4];
        if (!read_exact(reinterpret_cast<char*>(length_bytes), 4))
            break;
        uint32_t length = length_bytes[0] | length_bytes[1] << 8 | length_bytes[2] << 16
            | uint32_t(length_bytes[3]) << 24;
        std::string request(length, '\0');
        if (!read_exact(request.data(), length))
            break;

        std::string rest;
        if (starts(request, "reply:", rest)) {
            write_all(std::string(1, '\0') + frame(rest));
        } else if (starts(request, "error:", rest)) {
            write_all(std::string(1, '\1') + frame(rest));
        } else if (starts(request, "status:", rest)) {
            write_all(std::string(1, static_cast<char>(std::atoi(rest.c_str()))) + frame("x"));
        } else if (request == "empty") {
            write_all(std::string(1, '\0') + frame(""));
        } else if (request == "status-only") {
            write_all(std::string(1, '\0'));
            return 0;
        } else if (request == "exit") {
            return 0;
        } else if (request == "oversized") {
            write_all(std::string(1, '\0') + frame("", 1048577));
        } else if (request == "bad-utf8") {
            write_all(std::string(1, '\0') + frame("a\xff"));
        } else if (request == "linger") {
            linger = true;
            write_all(std::string(1, '\0') + frame("ok"));
        } else {
            write_all(std::string(1, '\0') + frame("got " + std::to_string(length) + " bytes"));
        }
    }
    if (linger)
        sleep(60);
    return 0;
}
