/*
 * Sets the limits on web views and answers the permission requests of their pages.
 * decide_permission_request names the request's kind, checks the permissions that
 * requested_devices lists for it against the access table, and lets decide_permission choose
 * between allow, ask and deny. The kind strings tie these steps together and also appear in the
 * denial lines, where page_in_line shortens the page's URL.
 */
#include "web_content_policy.h"

#include <algorithm>

#include <shell/access/page_call.h>
#include <shell/diagnostics.h>
#include <shell/local_scheme/local_scheme.h>
#include <weburl/url.h>

#include "backend.h"
#include "native_window.h"
#include "permission_decision.h"
#include "web_notifications.h"

namespace shell {

void restrict_web_view_settings(WebKitSettings* settings)
{
    // window.open() opens nothing unless the user clicked.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // A file: page reaches neither other files nor other origins.
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    // No peer connections, which reveal local addresses. Capture devices are
    // there, but a page gets one only when the user allows it.
    webkit_settings_set_enable_webrtc(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
}

void refuse_tls_errors(WebKitWebsiteDataManager* manager)
{
    webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
}

// Builds the caller record that a command from this page would have and runs it through the same
// resolution. The window label serves as the web view's label too, and a URL that is neither local
// nor parseable leaves the origin empty.
bool page_holds_permission(
    AppCore const& core, std::string const& window, std::string_view url, std::string_view permission)
{
    auto const& table = core.context().access;
    CallerPage page { .url = std::string(url), .origin = {}, .main_frame = true, .window = window, .webview = window };
    if (is_local_page(url, table.local_scheme))
        page.origin = local_origin(table.local_scheme);
    else if (auto parsed = weburl::parse(url))
        page.origin = parsed->origin_text();
    return holds_page_permission(table, permission, resolve_caller(table, page));
}

static std::string user_media_kind(WebKitPermissionRequest* request)
{
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Tested first, so that screen capture is never named as a camera. Otherwise the two flags
    // choose: video false and audio true gives "microphone", both false gives "media device".
    if (webkit_user_media_permission_is_for_display_device(media))
        return "screen sharing";
    bool camera = webkit_user_media_permission_is_for_video_device(media);
    bool microphone = webkit_user_media_permission_is_for_audio_device(media);
    if (camera && microphone)
        return "camera and microphone";
    return camera ? "camera" : microphone ? "microphone" : "media device";
}

// The result is more than display text: requested_devices and decide_permission work from it, so
// renaming a kind here can change the decision.
std::string permission_kind(WebKitPermissionRequest* request)
{
    struct Kind {
        GType type;
        char const* name;
    };
    // Every request type WebKitGTK 4.1 has; a later one is named by its type.
    Kind const kinds[] = {
        { WEBKIT_TYPE_GEOLOCATION_PERMISSION_REQUEST, "geolocation" },
        { WEBKIT_TYPE_NOTIFICATION_PERMISSION_REQUEST, "notifications" },
        { WEBKIT_TYPE_DEVICE_INFO_PERMISSION_REQUEST, "device list" },
        { WEBKIT_TYPE_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST, "media key system" },
        { WEBKIT_TYPE_POINTER_LOCK_PERMISSION_REQUEST, "pointer lock" },
        { WEBKIT_TYPE_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST, "website data access" },
        { WEBKIT_TYPE_CLIPBOARD_PERMISSION_REQUEST, "clipboard" },
        { WEBKIT_TYPE_INSTALL_MISSING_MEDIA_PLUGINS_PERMISSION_REQUEST, "media plugin installation" },
    };
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request))
        return user_media_kind(request);
    for (auto const& kind : kinds) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(request, kind.type))
            return kind.name;
    }
    return G_OBJECT_TYPE_NAME(request);
}

gboolean decide_permission_request(WebKitWebView* web_view, WebKitPermissionRequest* request, gpointer data)
{
    auto& native = *static_cast<GtkNativeWindow*>(data);
    auto& core = native.backend->core();
    auto kind = permission_kind(request);
    char const* uri = webkit_web_view_get_uri(web_view);
    std::string page = uri ? uri : "";
    auto window = native.window.lock();
    auto devices = requested_devices(kind);
    // A window that is gone or destroyed holds nothing. For an empty device list all_of is true,
    // so holds then says only that the window is alive, and the decision rests on the kind.
    bool holds = window && !window->destroyed && std::ranges::all_of(devices, [&](auto const& permission) {
        return page_holds_permission(core, window->label, page, permission);
    });
    auto decision = decide_permission(kind, holds);
    // WebKit keeps the answer for the page's origin; so do the web processes that start later.
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        note_notification_decision(native.backend->notification_origins(), page, decision == PermissionDecision::allow);
    if (decision == PermissionDecision::allow) {
        webkit_permission_request_allow(request);
        return TRUE;
    }
    // Without a prompt to show, "ask" falls through to the denial below.
    if (decision == PermissionDecision::ask && native.permission_prompt) {
        auto parsed = weburl::parse(page);
        auto origin = parsed ? weburl::serialize(weburl::origin(*parsed)) : std::string("null");
        // The prompt takes over answering the request; true from decide means that the denial line
        // is due here. A page that does not parse is shown to it with the origin "null".
        if (native.permission_prompt->decide(request, std::move(origin), std::move(devices)))
            write_denied_line(kind, page);
        return TRUE;
    }
    webkit_permission_request_deny(request);
    write_denied_line(kind, page);
    // TRUE on every path tells WebKit that the request is handled, so its default handler does not
    // run.
    return TRUE;
}

void write_denied_line(std::string_view kind, std::string_view page)
{
    write_diagnostic_line("[shell] denied ", kind, " permission to ", page_in_line(page));
}

std::string page_in_line(std::string_view text)
{
    auto url = weburl::parse(text);
    // Text that does not parse is cut at its first "?" or "#"; with neither, find_first_of gives
    // npos and substr keeps the whole text.
    if (!url)
        return std::string(text.substr(0, text.find_first_of("?#")));
    url->username.clear();
    url->password.clear();
    // Reset rather than emptied, since an empty query or fragment would still print its "?" or
    // "#". A path and query of "/inbox?key=7#top" comes out as "/inbox".
    url->query.reset();
    url->fragment.reset();
    return weburl::serialize(*url);
}

}
