// Evaluates an expected-like expression; on failure returns its error from the
// enclosing function, otherwise yields the value.
#pragma once

#include <expected>
#include <utility>

#ifndef TRY
#define TRY(expression)                                              \
    ({                                                               \
        auto _try_result = (expression);                             \
        if (!_try_result) [[unlikely]]                               \
            return std::unexpected(std::move(_try_result).error());  \
        std::move(_try_result).value();                              \
    })
#endif
