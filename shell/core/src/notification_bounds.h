// What keeps one page from flooding the desktop with notifications: at most a
// few a second, the rest dropped, and at most a few open at once, the oldest
// withdrawn to make room for a new one.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace shell {

inline constexpr std::size_t notifications_per_second = 3;
inline constexpr std::size_t open_notifications_per_page = 8;

// The times of a page's last few notifications that were shown.
struct NotificationRate {
    using Clock = std::chrono::steady_clock;
    std::array<std::optional<Clock::time_point>, notifications_per_second> shown {};
    std::size_t next = 0;   // the oldest of them, the one the next shown replaces
    bool dropping = false;  // whether the last one was dropped
};

enum class RateVerdict {
    Show,
    Drop,
    // Dropped, the first since the last one shown: worth one line.
    DropFirst,
};

// Whether a notification at `now` may be shown: no more than
// notifications_per_second within any one second. Notes it when it may.
RateVerdict admit_notification(NotificationRate&, NotificationRate::Clock::time_point now);

// The notifications a page has open, oldest first.
struct OpenNotifications {
    std::vector<std::uint64_t> ids;
};

// Notes a notification as open; when that makes one too many, returns the
// oldest, which the caller withdraws (it is no longer noted).
std::optional<std::uint64_t> note_open(OpenNotifications&, std::uint64_t id);
// Forgets a notification that was withdrawn or closed; false when it was not noted.
bool forget_open(OpenNotifications&, std::uint64_t id);

}
