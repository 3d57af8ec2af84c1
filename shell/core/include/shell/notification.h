// Notifications the application shows on the desktop, through the desktop's
// notification server: a title and a body of plain text, what a click on the
// notification or on one of its buttons runs, and whether it counts as unread.
//
// The shell makes every text fit for the server (see notification_text.h),
// numbers each notification, and keeps the unread count: the notifications
// that count and were shown while their window had no focus, until a window
// of the application gains it. Docks and launchers show the count; the window
// asks for the user's attention while it is on screen without the focus.
//
// A page's own notifications come from its web view (the backend hands them to
// the core) and have bounds of their own; see AppCore::show_page_notification.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <base/result.h>
#include <shell/app_handle.h>

namespace shell {

// Numbers unique in the process and never used twice.
using NotificationId = std::uint64_t;

struct NotificationButton {
    std::string label;  // plain text
    std::function<void()> on_click;
};

// At most this many buttons: servers show no more.
inline constexpr std::size_t max_notification_buttons = 3;

struct Notification {
    std::string title;  // plain text
    std::string body;   // plain text; line breaks are kept
    // A click on the notification itself; without one a click only dismisses it.
    std::function<void()> on_click;
    std::vector<NotificationButton> buttons;
    // The window the notification is about, by label (empty: none). While it
    // has no focus, an unread notification adds to the unread count, and asks
    // for the window's attention when the window is on screen.
    std::string window;
    bool unread = false;
    // Runs when the shell withdraws it on its own: too many open for its
    // page, its page gone, the application ending.
    std::function<void()> on_withdrawn;
};

// Shows a notification; its clicks run on the main thread. Fails when the
// backend shows none, or with more than max_notification_buttons buttons.
base::Result<NotificationId> show_notification(AppHandle const&, Notification);
// Takes it off the desktop; an id that is no longer shown names nothing.
void withdraw_notification(AppHandle const&, NotificationId);
// The notifications counted as unread since a window of the application last gained the focus.
std::size_t unread_notification_count(AppHandle const&);

}
