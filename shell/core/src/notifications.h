// The core's side of notifications (shell/notification.h): what is shown, the
// unread count, and a page's own notifications with their bounds.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>

#include <shell/notification.h>

namespace shell {

struct AppState;
struct CoreWindow;

struct ShownNotification {
    Notification notification;
    // The window whose page showed it, for a page's own.
    std::weak_ptr<CoreWindow> page;
};

// Main thread only.
struct NotificationTable {
    std::map<NotificationId, ShownNotification> shown;
    NotificationId next_id = 1;
    std::size_t unread = 0;
};

// A notification of the window's page. It is dropped (nullopt) beyond a few a
// second; beyond a few open, the page's oldest is withdrawn. `replacing` names
// one of the page's that it takes the place of (the page's tag), which then
// keeps its id. A click first brings the window back: shown, out of the
// minimised state and focused.
std::optional<NotificationId> show_page_notification(
    AppState&, std::shared_ptr<CoreWindow> const&, Notification, std::optional<NotificationId> replacing);
// A click on the notification (no button) or on one of its buttons, as the
// desktop reports it. The server takes the notification away itself.
void notification_clicked(AppState&, NotificationId, std::optional<std::size_t> button);
// The window's page is replaced, its web process ended, or the window went:
// what its page showed is withdrawn.
void withdraw_page_notifications(AppState&, CoreWindow&);
// A window gained the focus: the unread count is cleared, and the window no
// longer asks for attention.
void notification_window_focused(AppState&, CoreWindow&);
// The application ends: nothing it showed stays to be clicked.
void withdraw_all_notifications(AppState&);

}
