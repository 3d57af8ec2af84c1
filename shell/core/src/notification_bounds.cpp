#include "notification_bounds.h"

#include <algorithm>

namespace shell {

RateVerdict admit_notification(NotificationRate& rate, NotificationRate::Clock::time_point now)
{
    // The oldest of the last few shown decides: within a second of it, one more would be one too many.
    auto& oldest = rate.shown[rate.next];
    if (oldest && now - *oldest < std::chrono::seconds(1)) {
        bool first = !rate.dropping;
        rate.dropping = true;
        return first ? RateVerdict::DropFirst : RateVerdict::Drop;
    }
    oldest = now;
    rate.next = (rate.next + 1) % rate.shown.size();
    rate.dropping = false;
    return RateVerdict::Show;
}

std::optional<std::uint64_t> note_open(OpenNotifications& open, std::uint64_t id)
{
    open.ids.push_back(id);
    if (open.ids.size() <= open_notifications_per_page)
        return std::nullopt;
    auto oldest = open.ids.front();
    open.ids.erase(open.ids.begin());
    return oldest;
}

bool forget_open(OpenNotifications& open, std::uint64_t id)
{
    auto found = std::ranges::find(open.ids, id);
    if (found == open.ids.end())
        return false;
    open.ids.erase(found);
    return true;
}

}
