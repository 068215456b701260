// Result<T>: the value of a fallible call, or the complete user-facing message
// text of its first failure. No exception crosses a module boundary; errors are
// passed up with TRY and given context at module edges.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace vorl::support {

// A failure: the message exactly as the user will read it (minus context that
// callers prepend on the way up).
struct Error {
    std::string message;

    Error() = default;
    explicit Error(std::string text)
        : message(std::move(text))
    {
    }
};

template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_data(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Error error)
        : m_data(std::in_place_index<1>, std::move(error))
    {
    }

    bool is_error() const { return m_data.index() == 1; }
    bool ok() const { return m_data.index() == 0; }

    T& value() { assert(ok()); return std::get<0>(m_data); }
    T const& value() const { assert(ok()); return std::get<0>(m_data); }
    T release_value() { assert(ok()); return std::move(std::get<0>(m_data)); }

    Error const& error() const { assert(is_error()); return std::get<1>(m_data); }
    Error release_error() { assert(is_error()); return std::move(std::get<1>(m_data)); }

private:
    std::variant<T, Error> m_data;
};

template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
        , m_failed(true)
    {
    }

    bool is_error() const { return m_failed; }
    bool ok() const { return !m_failed; }
    void release_value() { }
    Error const& error() const { assert(m_failed); return m_error; }
    Error release_error() { assert(m_failed); return std::move(m_error); }

private:
    Error m_error;
    bool m_failed { false };
};

} // namespace vorl::support

// The vocabulary types are spelled plainly in every layer.
namespace vorl {
using support::Error;
using support::Result;
} // namespace vorl

// Evaluates a Result-returning expression; on failure returns its error from
// the enclosing function, otherwise yields the value.
#define TRY(expression)                                  \
    ({                                                   \
        auto _try_result = (expression);                 \
        if (_try_result.is_error())                      \
            return _try_result.release_error();          \
        _try_result.release_value();                     \
    })

// For tools and tests: a failure here is a bug, so abort with its message.
#define MUST(expression)                                                     \
    ({                                                                       \
        auto _must_result = (expression);                                    \
        if (_must_result.is_error())                                         \
            ::vorl::support::must_failed(__FILE__, __LINE__, _must_result.error());   \
        _must_result.release_value();                                        \
    })

namespace vorl::support {
[[noreturn]] void must_failed(char const* file, int line, Error const& error);
}
