// When the window tries a page that failed to load again: it waits longer
// after each failure in a row, so a service that stays down is asked less and
// less often, and never in a tight loop.
#pragma once

#include <chrono>

namespace shell {

// 2 s after the first failure, twice as long after each further one, at most 60 s.
constexpr std::chrono::seconds retry_delay(unsigned failures_in_a_row)
{
    constexpr std::chrono::seconds first { 2 }, longest { 60 };
    if (failures_in_a_row <= 1)
        return first;
    auto delay = first;
    for (unsigned i = 1; i < failures_in_a_row && delay < longest; ++i)
        delay *= 2;
    return delay < longest ? delay : longest;
}

// A try that the network coming back starts at once waits at least this long
// after the previous try began, however often the network monitor reports.
inline constexpr std::chrono::seconds network_retry_gap { 1 };

}
