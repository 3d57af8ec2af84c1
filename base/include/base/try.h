// TRY: the early return of a failure.
#pragma once

#include <expected>
#include <utility>

// Evaluates an expected-like expression; on failure returns its error from the
// enclosing function, otherwise yields the value (or nothing, for void). Uses
// a statement expression, a GNU extension that g++ and clang both have.
#define TRY(expression)                                             \
    ({                                                              \
        auto _try_result = (expression);                            \
        if (!_try_result) [[unlikely]]                              \
            return std::unexpected(std::move(_try_result).error()); \
        std::move(_try_result).value();                             \
    })
