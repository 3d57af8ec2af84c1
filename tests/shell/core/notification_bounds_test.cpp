// How many notifications one page may show, and keep open.
#include "../../../shell/core/src/notification_bounds.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using shell::RateVerdict;
using Clock = shell::NotificationRate::Clock;

TEST(NotificationBounds, AtMostAFewASecondTheRestDroppedWithOneLine)
{
    shell::NotificationRate rate;
    auto const start = Clock::time_point {} + 100h;
    // The first few of a burst are shown; the rest of that second is dropped,
    // and only the first of those drops is worth a line.
    for (std::size_t i = 0; i < shell::notifications_per_second; ++i)
        EXPECT_EQ(shell::admit_notification(rate, start + i * 1ms), RateVerdict::Show) << i;
    EXPECT_EQ(shell::admit_notification(rate, start + 10ms), RateVerdict::DropFirst);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(shell::admit_notification(rate, start + 11ms + i * 9ms), RateVerdict::Drop) << i;
    // A second after the first, there is room for one again: each shown one
    // makes room once its second is over. A drop after one was shown starts a
    // new burst, which gets its own line.
    EXPECT_EQ(shell::admit_notification(rate, start + 999ms), RateVerdict::Drop);
    EXPECT_EQ(shell::admit_notification(rate, start + 1000ms), RateVerdict::Show);
    EXPECT_EQ(shell::admit_notification(rate, start + 1000ms), RateVerdict::DropFirst);
    EXPECT_EQ(shell::admit_notification(rate, start + 1001ms), RateVerdict::Show);
    EXPECT_EQ(shell::admit_notification(rate, start + 1002ms), RateVerdict::Show);
    EXPECT_EQ(shell::admit_notification(rate, start + 1003ms), RateVerdict::DropFirst);
    EXPECT_EQ(shell::admit_notification(rate, start + 1004ms), RateVerdict::Drop);
}

TEST(NotificationBounds, ASteadyPaceIsNeverDropped)
{
    shell::NotificationRate rate;
    auto const start = Clock::time_point {} + 1h;
    auto const pace = 1000ms / shell::notifications_per_second + 1ms;
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(shell::admit_notification(rate, start + i * pace), RateVerdict::Show) << i;
}

TEST(NotificationBounds, AnyOneSecondHoldsAtMostTheBound)
{
    // However a flood is spread, no second of it shows more than the bound.
    shell::NotificationRate rate;
    auto const start = Clock::time_point {} + 1h;
    std::vector<Clock::time_point> shown;
    for (int i = 0; i < 1000; ++i) {
        auto now = start + i * 7ms;
        if (shell::admit_notification(rate, now) == RateVerdict::Show)
            shown.push_back(now);
    }
    for (std::size_t i = 0; i + shell::notifications_per_second < shown.size(); ++i)
        EXPECT_GE(shown[i + shell::notifications_per_second] - shown[i], 1s) << i;
    EXPECT_GE(shown.size(), 7 * shell::notifications_per_second - 1);
}

TEST(NotificationBounds, OneTooManyOpenWithdrawsTheOldest)
{
    shell::OpenNotifications open;
    for (std::uint64_t id = 1; id <= shell::open_notifications_per_page; ++id)
        EXPECT_EQ(shell::note_open(open, id), std::nullopt) << id;
    EXPECT_EQ(shell::note_open(open, 100), 1u);
    EXPECT_EQ(shell::note_open(open, 101), 2u);
    // One closed by the page leaves room, and is forgotten once.
    EXPECT_TRUE(shell::forget_open(open, 5));
    EXPECT_FALSE(shell::forget_open(open, 5));
    EXPECT_FALSE(shell::forget_open(open, 1));
    EXPECT_EQ(shell::note_open(open, 102), std::nullopt);
    EXPECT_EQ(shell::note_open(open, 103), 3u);
    EXPECT_EQ(open.ids.size(), shell::open_notifications_per_page);
}

}
