// Failures as values: the error every fallible operation returns, and the
// result that carries either a value or an error. Results are [[nodiscard]]:
// a result nobody looks at is a warning, so each caller passes the error on
// (TRY), turns it into one line, or says why it may be lost (ignore_failure).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <base/try.h>

namespace base {

// A value or an error, which its caller must look at.
template<typename T, typename E>
class [[nodiscard]] Expected : public std::expected<T, E> {
public:
    using std::expected<T, E>::expected;
};

struct [[nodiscard]] Error {
    std::string message;
};

template<typename T = void>
using Result = Expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error { std::move(message) }); }

// Lets a failure go on purpose. The caller states `why` nothing is lost when
// the operation fails; it is there for the reader, so it is not used.
template<typename T, typename E>
void ignore_failure(std::expected<T, E> const&, [[maybe_unused]] std::string_view why) noexcept
{
}

}
