// Internet date-times, RFC 3339 section 5.6
// (https://www.rfc-editor.org/rfc/rfc3339#section-5.6).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <base/result.h>

namespace updater {

struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;  // 60 for a leap second
    std::uint32_t nanosecond = 0;
    int offset_minutes = 0;  // east of UTC; "Z" is 0
};

// A full date-time: date, "T", time, fraction if any, and "Z" or a numeric offset.
base::Result<DateTime> parse_rfc3339(std::string_view);

}
