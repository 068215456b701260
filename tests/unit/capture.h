// Redirects a standard descriptor into a pipe for the lifetime of the object,
// so a test can see exactly which bytes reached it and in which order.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vorl::test_support {

class Capture {
public:
    explicit Capture(int fd)
        : m_fd(fd)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        m_read = ends[0];
        ::fcntl(m_read, F_SETFL, O_NONBLOCK);
        m_saved = ::dup(fd);
        ::dup2(ends[1], fd);
        ::close(ends[1]);
    }

    ~Capture()
    {
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        ::close(m_read);
    }

    // The bytes written since the last call.
    std::string take()
    {
        std::string bytes;
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(m_read, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<size_t>(count));
        return bytes;
    }

private:
    int m_fd;
    int m_read { -1 };
    int m_saved { -1 };
};

} // namespace vorl::test_support
