#include "web_notifications.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <shell/diagnostics.h>
#include <shell/notification.h>

#include "backend.h"
#include "native_window.h"
#include "web_content_policy.h"

namespace shell {

namespace {

// WebKit's serialisation of the page's origin, which its permission queries use too.
std::optional<std::string> web_origin(std::string_view url)
{
    UniqueRef<WebKitSecurityOrigin, webkit_security_origin_unref> origin(
        webkit_security_origin_new_for_uri(std::string(url).c_str()));
    if (!origin)
        return std::nullopt;
    g_autofree char* text = webkit_security_origin_to_string(origin.get());
    if (!text)
        return std::nullopt;
    return std::string(text);
}

bool holds(std::vector<std::string> const& origins, std::string_view origin)
{
    return std::ranges::find(origins, origin) != origins.end();
}

void on_initialize_permissions(WebKitWebContext* context, gpointer data)
{
    auto const& origins = *static_cast<NotificationOrigins const*>(data);
    auto list_of = [](std::vector<std::string> const& texts) {
        GList* list = nullptr;
        for (auto const& text : texts) {
            if (auto* origin = webkit_security_origin_new_for_uri(text.c_str()))
                list = g_list_prepend(list, origin);
        }
        return list;
    };
    GList* granted = list_of(origins.granted);
    GList* denied = list_of(origins.denied);
    webkit_web_context_initialize_notification_permissions(context, granted, denied);
    g_list_free_full(granted, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

}

NotificationOrigins initial_notification_origins(AppCore const& core, std::vector<std::string> const& page_urls)
{
    auto const& table = core.context().access;
    auto urls = page_urls;
    if (!table.local_scheme.empty())
        urls.push_back(table.local_scheme + "://localhost/");
    NotificationOrigins origins;
    for (auto const& url : urls) {
        auto origin = web_origin(url);
        if (!origin || holds(origins.granted, *origin) || holds(origins.denied, *origin))
            continue;
        bool granted = std::ranges::any_of(core.context().config.windows, [&](WindowConfig const& window) {
            return page_holds_permission(core, window.label, url, notifications_permission);
        });
        (granted ? origins.granted : origins.denied).push_back(*origin);
    }
    return origins;
}

void start_web_processes_with(WebKitWebContext* context, NotificationOrigins const& origins)
{
    g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(on_initialize_permissions),
        const_cast<NotificationOrigins*>(&origins));
}

void note_notification_decision(NotificationOrigins& origins, std::string_view page_url, bool granted)
{
    auto origin = web_origin(page_url);
    if (!origin)
        return;
    std::erase(origins.granted, *origin);
    std::erase(origins.denied, *origin);
    (granted ? origins.granted : origins.denied).push_back(*origin);
}

bool page_may_notify(AppCore const& core, WindowRecord const& window, std::string_view page_url)
{
    return page_holds_permission(core, window.label, page_url, notifications_permission);
}

// One of WebKit's notifications of the window's page, which the core shows
// under `id`. Its signal handlers get this record as their data.
struct WebNotification {
    GtkNativeWindow* native = nullptr;
    GObjectPtr<WebKitNotification> notification;
    std::string tag;
    NotificationId id = 0;
    // The withdrawal of one the page closed that has a tag, which waits for
    // the end of the turn of the main loop: WebKit closes the page's earlier
    // notification of a tag just before it shows the new one, which then
    // takes its place on the desktop.
    guint closing = 0;

    ~WebNotification()
    {
        if (closing)
            g_source_remove(closing);
        if (notification)
            g_signal_handlers_disconnect_by_data(notification.get(), this);
    }
};

namespace {

// Takes the record out of its window's list, which may be the last reference to it.
std::shared_ptr<WebNotification> take(WebNotification& record)
{
    auto& open = record.native->page_notifications.open;
    auto found = std::ranges::find_if(open, [&](auto const& held) { return held.get() == &record; });
    if (found == open.end())
        return nullptr;
    auto taken = std::move(*found);
    open.erase(found);
    return taken;
}

// The page closed it, or WebKit did for the page (a navigation): it leaves the desktop.
void withdraw_closed(WebNotification& record)
{
    auto id = record.id;
    auto& core = record.native->backend->core();
    take(record);
    withdraw_notification(core.handle(), id);
}

gboolean on_closing_turn_over(gpointer data)
{
    auto& record = *static_cast<WebNotification*>(data);
    record.closing = 0;
    withdraw_closed(record);
    return G_SOURCE_REMOVE;
}

void on_closed(WebKitNotification*, gpointer data)
{
    auto& record = *static_cast<WebNotification*>(data);
    if (record.tag.empty()) {
        withdraw_closed(record);
        return;
    }
    if (!record.closing)
        record.closing = g_idle_add(on_closing_turn_over, &record);
}

// The shell withdrew it (too many open, the page gone): the page hears that it closed.
void close_for_page(WebNotification& record)
{
    auto held = take(record);
    if (!held)
        return;
    g_signal_handlers_disconnect_by_data(record.notification.get(), &record);
    webkit_notification_close(record.notification.get());
}

char const* text_or_empty(char const* text) { return text ? text : ""; }

}

gboolean on_show_notification(WebKitWebView* web_view, WebKitNotification* shown, gpointer data)
{
    auto& native = *static_cast<GtkNativeWindow*>(data);
    auto& core = native.backend->core();
    auto window = native.window.lock();
    std::string page = text_or_empty(webkit_web_view_get_uri(web_view));
    // WebKit asks only for origins that hold the permission; the top frame's
    // page decides, so a frame cannot show them over a page that may not.
    if (!window || window->destroyed || !page_may_notify(core, *window, page)) {
        write_diagnostic_line("[shell] denied notifications permission to ", page_in_line(page));
        webkit_notification_close(shown);
        return TRUE;
    }

    // The page's earlier notification of the same tag: the new one takes its place.
    std::string tag = text_or_empty(webkit_notification_get_tag(shown));
    std::optional<NotificationId> replacing;
    if (!tag.empty()) {
        auto& open = native.page_notifications.open;
        auto found = std::ranges::find_if(open, [&](auto const& held) { return held->tag == tag; });
        if (found != open.end()) {
            replacing = (*found)->id;
            open.erase(found);
        }
    }

    auto record = std::make_shared<WebNotification>();
    record->native = &native;
    record->notification = GObjectPtr<WebKitNotification>(WEBKIT_NOTIFICATION(g_object_ref(shown)));
    record->tag = std::move(tag);
    std::weak_ptr<WebNotification> weak = record;
    // A click: the core has brought the window back by then, and the page's onclick runs.
    auto on_click = [weak] {
        if (auto clicked = weak.lock())
            webkit_notification_clicked(clicked->notification.get());
    };
    auto on_withdrawn = [weak] {
        if (auto withdrawn = weak.lock())
            close_for_page(*withdrawn);
    };
    auto id = core.show_page_notification(window,
        Notification {
            .title = text_or_empty(webkit_notification_get_title(shown)),
            .body = text_or_empty(webkit_notification_get_body(shown)),
            .on_click = std::move(on_click),
            .buttons = {},
            .window = window->label,
            .unread = true,
            .on_withdrawn = std::move(on_withdrawn),
        },
        replacing);
    if (!id) {
        // Dropped: the page hears that it closed, and the one it replaced leaves too.
        webkit_notification_close(shown);
        if (replacing)
            withdraw_notification(core.handle(), *replacing);
        return TRUE;
    }
    record->id = *id;
    g_signal_connect(shown, "closed", G_CALLBACK(on_closed), record.get());
    native.page_notifications.open.push_back(std::move(record));
    return TRUE;
}

gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data)
{
    if (g_strcmp0(webkit_permission_state_query_get_name(query), "notifications") != 0)
        return FALSE;
    auto& native = *static_cast<GtkNativeWindow*>(data);
    auto const& origins = native.backend->notification_origins();
    g_autofree char* origin =
        webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query));
    std::string_view asked = origin ? origin : "";
    auto state = holds(origins.granted, asked) ? WEBKIT_PERMISSION_STATE_GRANTED
        : holds(origins.denied, asked)         ? WEBKIT_PERMISSION_STATE_DENIED
                                               : WEBKIT_PERMISSION_STATE_PROMPT;
    webkit_permission_state_query_finish(query, state);
    return TRUE;
}

void drop_page_notifications(GtkNativeWindow& native) { native.page_notifications.open.clear(); }

}
