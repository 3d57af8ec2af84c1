// Notifications on the in-memory backend: what the desktop is shown, clicks,
// the unread count and the window's attention, and a page's own.
#include <gtest/gtest.h>

#include <shell/notification.h>

#include "../memory_app.h"

using namespace shell;

namespace {

// A notification as a page would send it: it is marked unread, so it can add to the unread count.
// The window field stays "main" even where a test shows the notification for "second"; there the
// label given to show_page_notification differs.
Notification page_notification(std::string title, std::function<void()> on_click = {})
{
    return Notification {
        .title = std::move(title),
        .body = "from the page",
        .on_click = std::move(on_click),
        .buttons = {},
        .window = "main",
        .unread = true,
        .on_withdrawn = {},
    };
}

// One of the application's own, such as a finished download's.
Notification own_notification(std::string title, std::function<void()> on_withdrawn = {})
{
    // The unread flag is false, which keeps these out of the unread count, and there is no click
    // handler. Tests that care about withdrawal pass on_withdrawn; elsewhere it is an empty
    // function.
    return Notification {
        .title = std::move(title),
        .body = {},
        .on_click = {},
        .buttons = {},
        .window = "main",
        .unread = false,
        .on_withdrawn = std::move(on_withdrawn),
    };
}

// Titles come in the order in which the backend lists the open notifications, and the tests
// compare that order too.
std::vector<std::string> titles_shown(MemoryControls const& controls)
{
    std::vector<std::string> titles;
    for (auto const& shown : controls.notifications())
        titles.push_back(shown.notification.title);
    return titles;
}

// Follows one notification from raw text to a button click. In the title the newline turns into a
// space beside the one already there, hence two spaces, and the escape character goes while its
// harmless remainder "[2J" stays.
TEST(Notifications, TextsArePlainAndCutAndButtonsRunTheirOwn)
{
    auto app = build_memory_app();
    int opened = 0;
    int shown_in_folder = 0;
    auto id = show_notification(app.handle(),
        Notification {
            .title = "Download\n finished\x1b[2J",
            .body = "report.pdf\r\nsaved <here> & there",
            .on_click = [&] { ++opened; },
            .buttons = { { "Show in\tFolder", [&] { ++shown_in_folder; } } },
            .window = "main",
            .unread = false,
            .on_withdrawn = {},
        });
    ASSERT_TRUE(id) << id.error().message;
    auto shown = app.controls.notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, *id);
    EXPECT_EQ(shown[0].notification.title, "Download  finished[2J");
    // Plain text: escaping for a server that reads markup is the backend's business.
    EXPECT_EQ(shown[0].notification.body, "report.pdf\nsaved <here> & there");
    // Button labels are cleaned as well: the tab becomes a space.
    EXPECT_EQ(shown[0].notification.buttons.at(0).label, "Show in Folder");

    // The second argument is the index of the button clicked; std::nullopt stands for a click on
    // the notification itself. Clicking the button must run the button's handler and leave
    // on_click alone, so the counters end at 0 and 1.
    app.controls.click_notification(*id, 0);
    EXPECT_EQ((std::pair { opened, shown_in_folder }), (std::pair { 0, 1 }));
    // The server took it away with the click; a second click names nothing.
    app.controls.click_notification(*id, std::nullopt);
    EXPECT_EQ(opened, 0);
}

// One button over the bound is refused as a whole; the extra button is not silently cut off, and
// nothing reaches the desktop.
TEST(Notifications, TooManyButtonsAreRefused)
{
    auto app = build_memory_app();
    auto notification = own_notification("t");
    // Fills the list with max_notification_buttons + 1 copies of one button. As the expected
    // message names 3 as the bound, that makes four.
    notification.buttons.resize(max_notification_buttons + 1, NotificationButton { "b", [] { } });
    auto refused = show_notification(app.handle(), notification);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "a notification has at most 3 buttons");
    EXPECT_TRUE(app.controls.notifications().empty());
}

// Walks one window through focused, unfocused and focused again, checking the count and the
// attention flag at each stage.
TEST(Notifications, OnlyUnreadOnesCountAndOnlyWhileTheWindowHasNoFocus)
{
    auto app = build_memory_app();
    app.controls.commit("main");
    ASSERT_TRUE(app.window().set_focus());
    ASSERT_TRUE(app.controls.focused("main"));
    // Shown while the window has the focus: the user sees it, nothing is unread.
    ASSERT_TRUE(app.controls.show_page_notification("main", page_notification("seen")));
    EXPECT_EQ(app.controls.unread_count(), 0u);
    EXPECT_FALSE(app.controls.needs_attention("main"));

    // Without the focus, the two page notifications count and the application's own does not,
    // which gives 2 out of the three shown here.
    app.controls.set_focused("main", false);
    ASSERT_TRUE(app.controls.show_page_notification("main", page_notification("one")));
    ASSERT_TRUE(app.controls.show_page_notification("main", page_notification("two")));
    // The application's own (a finished download) does not count.
    ASSERT_TRUE(show_notification(app.handle(), own_notification("download")));
    EXPECT_EQ(app.controls.unread_count(), 2u);
    // The application's own query must agree with what the backend was told.
    EXPECT_EQ(unread_notification_count(app.handle()), 2u);
    EXPECT_TRUE(app.controls.needs_attention("main"));

    // Getting the focus back is enough to reset the count to 0 and end the call for attention; no
    // notification has to be clicked first.
    app.controls.set_focused("main", true);
    EXPECT_EQ(app.controls.unread_count(), 0u);
    EXPECT_FALSE(app.controls.needs_attention("main"));
}

// Counting and asking for attention are separate: a hidden window still collects unread
// notifications, but its attention flag stays off.
TEST(Notifications, AHiddenWindowCountsButAsksForNoAttention)
{
    auto app = build_memory_app();
    app.controls.commit("main");
    ASSERT_TRUE(app.window().hide());
    ASSERT_TRUE(app.controls.show_page_notification("main", page_notification("while hidden")));
    EXPECT_EQ(app.controls.unread_count(), 1u);
    EXPECT_FALSE(app.controls.needs_attention("main"));
}

TEST(Notifications, AClickOnAPageNotificationBringsTheWindowBackFirst)
{
    auto app = build_memory_app();
    app.controls.commit("main");
    // The window is both minimized and hidden, so the click has to undo both states and also give
    // it the focus.
    ASSERT_TRUE(app.window().minimize());
    ASSERT_TRUE(app.window().hide());
    bool window_back_when_clicked = false;
    // The handler samples the window's state at the moment it runs. If the window were brought
    // back after the handler instead of before it, the flag would stay false and the test would
    // fail.
    auto id = app.controls.show_page_notification("main", page_notification("ping", [&] {
        window_back_when_clicked =
            app.controls.visible("main") && !app.controls.minimized("main") && app.controls.focused("main");
    }));
    ASSERT_TRUE(id);
    app.controls.click_notification(*id, std::nullopt);
    EXPECT_TRUE(window_back_when_clicked);
}

// Replacing a page takes down the notifications it showed and runs their on_withdrawn, while the
// application's own for the same window stays up.
TEST(Notifications, APageLosesItsNotificationsWithItsPageAndHearsOfIt)
{
    auto app = build_memory_app();
    app.controls.commit("main");
    std::vector<std::string> withdrawn;
    // The title is captured by value because the handlers run long after this helper has returned;
    // a reference to its parameter would dangle by then. The on_click handler fails the test if it
    // ever runs.
    auto with_withdrawal = [&](std::string title) {
        auto notification = page_notification(title, [&] { ADD_FAILURE() << "a click reached a page that is gone"; });
        notification.on_withdrawn = [&withdrawn, title] { withdrawn.push_back(title); };
        return notification;
    };
    auto first = app.controls.show_page_notification("main", with_withdrawal("first"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(app.controls.show_page_notification("main", with_withdrawal("second")));
    ASSERT_TRUE(show_notification(app.handle(), own_notification("the app's own")));

    // The page's two notifications are told in the order they were shown, and the list still holds
    // the third.
    app.controls.page_replaced("main");
    EXPECT_EQ(withdrawn, (std::vector<std::string> { "first", "second" }));
    EXPECT_EQ(titles_shown(app.controls), (std::vector<std::string> { "the app's own" }));
    // A late click on one of them does nothing.
    app.controls.click_notification(*first, std::nullopt);
}

// The optional third argument of show_page_notification is the id of the notification to replace.
// It is honoured only for an id that belongs to the same window's page.
TEST(Notifications, ATaggedReplacementKeepsItsIdAndAnotherPagesIdIsNoReplacement)
{
    auto app = build_memory_app({}, {}, context_with_windows({ "main", "second" }));
    app.controls.commit("main");
    app.controls.commit("second");
    auto first = app.controls.show_page_notification("main", page_notification("1 new message"));
    ASSERT_TRUE(first);
    auto replaced = app.controls.show_page_notification("main", page_notification("2 new messages"), *first);
    // The replacement returns the id it was given, and the list still has one entry, with the new
    // title.
    EXPECT_EQ(replaced, first);
    EXPECT_EQ(titles_shown(app.controls), (std::vector<std::string> { "2 new messages" }));
    // Another window's page cannot take the place of this page's notification.
    auto other = app.controls.show_page_notification("second", page_notification("elsewhere"), *first);
    // An id from another window is not an error: the call succeeds, but shows a separate
    // notification under a new id and leaves the first one as it was.
    ASSERT_TRUE(other);
    EXPECT_NE(*other, *first);
    EXPECT_EQ(titles_shown(app.controls), (std::vector<std::string> { "2 new messages", "elsewhere" }));
}

// Two ways for a notification to end, with different rules: on_withdrawn stays silent when the
// application withdraws the notification itself, and runs when the application's exit removes it.
TEST(Notifications, WithdrawnOnesAndTheApplicationsEndLeaveNothingBehind)
{
    auto app = build_memory_app();
    app.controls.commit("main");
    std::vector<std::string> told;
    auto telling = [&](std::string title) {
        return own_notification(title, [&told, title] { told.push_back(title); });
    };
    // Withdrawn by whoever showed it: nobody needs telling.
    auto shown = show_notification(app.handle(), telling("withdrawn"));
    ASSERT_TRUE(shown);
    withdraw_notification(app.handle(), *shown);
    // Withdrawing the same id a second time is allowed and does nothing.
    withdraw_notification(app.handle(), *shown);
    EXPECT_TRUE(app.controls.notifications().empty());
    EXPECT_EQ(told, std::vector<std::string> {});

    ASSERT_TRUE(show_notification(app.handle(), telling("left open")));
    ASSERT_TRUE(app.controls.show_page_notification("main", page_notification("the page's")));
    // The exit has to clear what is still open from both sources. The page's notification has an
    // empty on_withdrawn, which must be skipped rather than called, so "left open" is the one
    // title recorded.
    app.handle().exit(0);
    app.controls.run_pending();
    EXPECT_TRUE(app.controls.notifications().empty());
    EXPECT_EQ(told, std::vector<std::string> { "left open" });
}

}
