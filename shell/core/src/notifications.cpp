/*
 * Host and page notifications both go through show, which tidies the texts, hands them to the
 * backend and enters them in app.notifications.shown; take_shown is the one way out of that table,
 * for withdrawals and clicks alike. A page's notifications are listed in its window's
 * page_notifications as well, and take_shown removes an id from both so that the two agree. A
 * page's call meets the rate limit before it is shown and the limit on open ones afterwards. The
 * unread count grows while the notification's window lacks the focus and returns to zero when a
 * window gains it.
 */
#include "notifications.h"

#include <algorithm>
#include <utility>

#include <shell/diagnostics.h>
#include <shell/notification_text.h>

#include "app_state.h"
#include "notification_bounds.h"

namespace shell {

namespace {

// The texts as the backend shows them.
Notification plain(Notification notification)
{
    // Titles and button labels stay on one line, a line break turning into a space; only the body
    // keeps its line breaks.
    notification.title = notification_title(notification.title);
    notification.body = notification_body(notification.body);
    for (auto& button : notification.buttons)
        button.label = notification_title(button.label);
    return notification;
}

// Counts an unread notification while its window has no focus, and has the
// window ask for attention while it is on screen.
void note_unread(AppState& app, Notification const& notification)
{
    // Without a window label there is no focus to judge by, so the notification is left uncounted.
    if (!notification.unread || notification.window.empty())
        return;
    auto window = find_window(app, notification.window);
    if (!window || window->destroyed)
        return;
    auto snapshot = app.backend->snapshot(*window);
    if (!snapshot || snapshot->focused)
        return;
    // A notification that replaces another counts again.
    app.notifications.unread += 1;
    app.backend->show_unread_count(app.notifications.unread);
    // A hidden window adds to the count but does not ask for attention. The flag keeps the backend
    // from being asked again until the focus clears it.
    if (snapshot->visible && !window->needs_attention) {
        window->needs_attention = true;
        app.backend->set_needs_attention(*window, true);
    }
}

// Whether whoever showed a notification hears that it was withdrawn: not
// when they withdraw it themselves.
enum class Tell { Owner, Nobody };

// Takes a notification out of the table, and out of its page's open ones.
std::optional<ShownNotification> take_shown(AppState& app, NotificationId id)
{
    auto found = app.notifications.shown.find(id);
    if (found == app.notifications.shown.end())
        return std::nullopt;
    // Moved out before the erase, which would destroy the handlers with the entry; callers run
    // them once the table no longer holds the id.
    auto taken = std::move(found->second);
    app.notifications.shown.erase(found);
    // For a host's notification, or when the window is gone, the lock gives null and there is no
    // page list to update.
    if (auto page = taken.page.lock())
        forget_open(page->page_notifications, id);
    return taken;
}

// Takes one shown notification off the desktop.
void withdraw(AppState& app, NotificationId id, Tell tell)
{
    auto withdrawn = take_shown(app, id);
    if (!withdrawn)
        return;
    // The owner is told even when the backend has already gone.
    if (app.backend)
        app.backend->withdraw_notification(id);
    if (tell == Tell::Owner && withdrawn->notification.on_withdrawn)
        withdrawn->notification.on_withdrawn();
}

// Ids start at 1: `replacing` 0 replaces nothing.
base::Result<NotificationId> show(
    AppState& app, Notification notification, std::weak_ptr<CoreWindow> page, NotificationId replacing)
{
    if (!app.backend)
        return base::fail("the application has ended");
    if (notification.buttons.size() > max_notification_buttons)
        return base::fail("a notification has at most " + std::to_string(max_notification_buttons) + " buttons");
    auto shown = plain(std::move(notification));
    auto id = replacing != 0 ? replacing : app.notifications.next_id;
    // A failure returns here, before the count, the table or next_id change: with next_id at 5, a
    // failed call leaves 5 for the next one.
    TRY(app.backend->show_notification(id, shown));
    if (replacing == 0)
        app.notifications.next_id += 1;
    note_unread(app, shown);
    // A replacement overwrites the entry under its id, handlers included; the old one's
    // on_withdrawn is not called.
    app.notifications.shown.insert_or_assign(id, ShownNotification { std::move(shown), std::move(page) });
    return id;
}

}

base::Result<NotificationId> show_notification(AppHandle const& handle, Notification notification)
{
    auto& app = *handle.state();
    if (!app.on_main_thread())
        return base::fail("notifications are shown on the main thread");
    return show(app, std::move(notification), {}, 0);
}

void withdraw_notification(AppHandle const& handle, NotificationId id)
{
    auto& app = *handle.state();
    // Called from another thread, this does nothing.
    if (app.on_main_thread())
        withdraw(app, id, Tell::Nobody);
}

std::size_t unread_notification_count(AppHandle const& handle) { return handle.state()->notifications.unread; }

std::optional<NotificationId> show_page_notification(AppState& app, std::shared_ptr<CoreWindow> const& window,
    Notification notification, std::optional<NotificationId> replacing)
{
    if (window->destroyed)
        return std::nullopt;
    // Only one of this page's own can be replaced; another id stands for a new one.
    NotificationId replaced = 0;
    if (replacing) {
        // An id no longer shown, one of another page's and one of the host's all leave `replaced`
        // at 0, so show gives out a new id.
        auto found = app.notifications.shown.find(*replacing);
        if (found != app.notifications.shown.end() && found->second.page.lock() == window)
            replaced = *replacing;
    }
    // Replacements count towards the rate too; a dropped one leaves the notification it was to
    // replace as it is.
    switch (admit_notification(window->notification_rate, NotificationRate::Clock::now())) {
    case RateVerdict::Show:
        break;
    case RateVerdict::DropFirst:
        write_diagnostic_line("[shell] the page of window \"", window->label, "\" shows notifications too fast; ",
            "dropping those over ", std::to_string(notifications_per_second), " a second");
        return std::nullopt;
    case RateVerdict::Drop:
        return std::nullopt;
    }
    // A click brings the window back before the page hears of it.
    auto on_click = std::move(notification.on_click);
    // The application's own table keeps this handler, so it holds the application weakly; a shared
    // pointer would form a cycle that keeps it alive.
    notification.on_click = [weak_app = app.weak_from_this(), weak_window = std::weak_ptr(window),
                                on_click = std::move(on_click)] {
        auto app = weak_app.lock();
        auto window = weak_window.lock();
        if (!app || !app->backend || !window || window->destroyed)
            return;
        // Each step is tried whatever became of the one before.
        base::ignore_failure(app->backend->set_visible(*window, true), "the window stays as it was");
        base::ignore_failure(app->backend->set_minimized(*window, false), "the window stays as it was");
        base::ignore_failure(app->backend->focus(*window), "the window manager keeps the focus where it is");
        if (on_click)
            on_click();
    };
    notification.window = window->label;
    auto shown = show(app, std::move(notification), window, replaced);
    if (!shown) {
        write_diagnostic_line("[shell] a notification of the page of window \"", window->label,
            "\" was not shown: ", shown.error().message);
        return std::nullopt;
    }
    // A replacement's id is already listed. Removing it first avoids listing it twice and makes it
    // the newest: replacing 4 in 4, 5, 6 gives 5, 6, 4.
    forget_open(window->page_notifications, *shown);
    if (auto oldest = note_open(window->page_notifications, *shown))
        withdraw(app, *oldest, Tell::Owner);
    return *shown;
}

// The entry is gone before a handler runs, so a second report of the same id does nothing.
// on_withdrawn is not called for a click.
void notification_clicked(AppState& app, NotificationId id, std::optional<std::size_t> button)
{
    // The server has taken it away; the page still has its own (and may close it).
    auto clicked = take_shown(app, id);
    if (!clicked)
        return;
    auto const& notification = clicked->notification;
    // A button without a handler, or a number past the last one, such as 2 where there are two
    // buttons, is ignored.
    if (!button) {
        if (notification.on_click)
            notification.on_click();
    } else if (*button < notification.buttons.size() && notification.buttons[*button].on_click) {
        notification.buttons[*button].on_click();
    }
}

void withdraw_page_notifications(AppState& app, CoreWindow& window)
{
    // The list is emptied before the loop because withdraw calls forget_open on it, which would
    // change the vector being walked.
    for (auto id : std::exchange(window.page_notifications.ids, {}))
        withdraw(app, id, Tell::Owner);
}

void notification_window_focused(AppState& app, CoreWindow& window)
{
    // The count belongs to the whole application: focus on one window clears what notifications
    // for other windows added. The request for attention below is each window's own.
    if (app.notifications.unread != 0) {
        app.notifications.unread = 0;
        if (app.backend)
            app.backend->show_unread_count(0);
    }
    if (window.needs_attention) {
        window.needs_attention = false;
        if (app.backend)
            app.backend->set_needs_attention(window, false);
    }
}

void withdraw_all_notifications(AppState& app)
{
    // The first entry is looked up anew each round, as withdraw erases it and on_withdrawn may
    // change the table further.
    while (!app.notifications.shown.empty())
        withdraw(app, app.notifications.shown.begin()->first, Tell::Owner);
}

}
