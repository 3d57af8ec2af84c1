// A page's permission requests: one decision by kind and page
// (permission_decision.h), and for the microphone and the camera the user's
// answer, asked in the window's info bar and remembered.
#include "permission_requests.h"

#include <string>
#include <vector>

#include <weburl/url.h>

#include "backend.h"
#include "native_window.h"
#include "permission_decision.h"
#include "web_content_policy.h"

namespace shell {

namespace {

// Splits the combined kind because the prompt looks up and remembers an answer for each device
// separately.
std::vector<std::string> devices(std::string_view kind)
{
    if (kind == "camera and microphone")
        return { "camera", "microphone" };
    return { std::string(kind) };
}

std::string origin_of(std::string_view url)
{
    auto parsed = weburl::parse(url);
    // Pages whose URL does not parse share the origin "null", and with it their remembered
    // answers.
    return parsed ? weburl::serialize(weburl::origin(*parsed)) : std::string("null");
}

}

gboolean decide_permission_request(WebKitWebView* web_view, WebKitPermissionRequest* request, gpointer data)
{
    auto& record = *static_cast<GtkNativeWindow*>(data);
    auto window = record.window.lock();
    char const* uri = webkit_web_view_get_uri(web_view);
    std::string url = uri ? uri : "";
    auto kind = permission_kind(request);
    // If the window is already gone, the page does not count as a service page and the request is
    // denied.
    bool service_page = window && is_service_page(record.backend->core().context().access, window->label, url);
    switch (decide_permission(kind, service_page)) {
    case PermissionDecision::allow:
        webkit_permission_request_allow(request);
        return TRUE;
    case PermissionDecision::ask:
        if (record.permission_prompt) {
            // True only for a refusal made at once; a request that waits for the user is answered
            // later by the prompt and writes no line here.
            if (record.permission_prompt->decide(request, origin_of(url), devices(kind)))
                write_denied_line(kind, url);
            return TRUE;
        }
        break;
    case PermissionDecision::deny:
        break;
    }
    // Reached by a denial, and by a question in a window that has no prompt to ask it.
    return deny_permission_request(web_view, request, nullptr);
}

}
