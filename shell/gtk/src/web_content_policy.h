// What web content may do in the GTK backend's web views, set on purpose
// rather than left at WebKit's defaults: no pop-ups without a click, no file
// access from file: pages, no WebRTC, no pages over TLS with certificate
// errors, and every permission request denied unless the page grants give the
// page that permission (and, for the microphone and the camera, the user
// allows it).
#pragma once

#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include <shell/backend/app_core.h>

namespace shell {

// Turns off what pages could reach through a web view's settings.
void restrict_web_view_settings(WebKitSettings*);

// Loads over TLS whose certificate does not verify fail; the user is never asked.
void refuse_tls_errors(WebKitWebsiteDataManager*);

// Whether the page at `url`, in the top frame of the window's web view, holds
// the page permission (shell/access/access.h), as the access check would
// judge that page calling a command.
bool page_holds_permission(
    AppCore const&, std::string const& window, std::string_view url, std::string_view permission);

// What a permission request asks for ("geolocation", "camera and microphone", ...).
std::string permission_kind(WebKitPermissionRequest*);

// The web view's "permission-request" handler, the one place where a page's
// requests are decided (permission_decision.h): when the web view's top-frame
// page holds the page permission of the request's kind (shell/access/access.h;
// the page grants name them), it is granted without asking the user, except
// the microphone and the camera, which the user is asked for in the window
// (permission_prompt.h); every other request is denied with one line,
// "[shell] denied <kind> permission to <page>", the page named as
// page_in_line names it. Its data is the window's native record.
gboolean decide_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer native_window);

// The line of decide_permission_request, for a request refused elsewhere.
void write_denied_line(std::string_view kind, std::string_view page);

// A page's URL as a line on standard error may show it: its origin and path,
// without user name, password, query or fragment, which may carry tokens.
std::string page_in_line(std::string_view url);

}
