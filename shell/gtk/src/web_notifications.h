// A page's notifications through the web's Notification API: WebKit's
// show-notification handed to the core (shell/notification.h), the page's
// own close() and its clicks, and what WebKit's web processes know of the
// permission to show them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include <shell/backend/app_core.h>

namespace shell {

struct GtkNativeWindow;

// The origins whose permission to show notifications WebKit's web processes
// start with, for the web context: those of the pages the application named,
// decided before the first page loads, and each page's that a permission
// request has granted or denied since. Serialised origins.
struct NotificationOrigins {
    std::vector<std::string> granted;
    std::vector<std::string> denied;
};

// The origins of the pages the application named (and of the local scheme's
// start page), each granted or denied as the page permission
// "notifications" decides for a page there.
NotificationOrigins initial_notification_origins(AppCore const&, std::vector<std::string> const& page_urls);
// Hands the origins to each web process the context starts.
void start_web_processes_with(WebKitWebContext*, NotificationOrigins const&);
// Notes a decision of a permission request for the page's origin.
void note_notification_decision(NotificationOrigins&, std::string_view page_url, bool granted);

// Whether the window's page may show notifications: it holds the page
// permission "notifications" (see shell/access/access.h).
bool page_may_notify(AppCore const&, WindowRecord const&, std::string_view page_url);

// The notifications of a window's page that WebKit has open.
struct WebNotification;
struct PageNotifications {
    std::vector<std::shared_ptr<WebNotification>> open;
};

// The web view's "show-notification": the page's notification, as plain
// text, through the core; refused for a page that may not show any.
gboolean on_show_notification(WebKitWebView*, WebKitNotification*, gpointer native_window);
// The web view's "query-permission-state" for "notifications": what
// Notification.permission says, for navigator.permissions.query.
gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery*, gpointer native_window);
// The window goes: WebKit's notifications of its page are let go.
void drop_page_notifications(GtkNativeWindow&);

}
