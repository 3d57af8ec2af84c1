// Error results for the shell layer and the code built on it.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace shell {

struct Error {
    std::string message;
};

template<typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error { std::move(message) }); }

}

// Evaluates an expected-like expression; on failure returns its error from the
// enclosing function, otherwise yields the value (or nothing, for void).
#define TRY(expression)                                              \
    ({                                                               \
        auto _try_result = (expression);                             \
        if (!_try_result) [[unlikely]]                               \
            return std::unexpected(std::move(_try_result).error());  \
        std::move(_try_result).value();                              \
    })
