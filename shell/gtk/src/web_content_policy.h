// What web content may do in the GTK backend's web views, set on purpose
// rather than left at WebKit's defaults: no pop-ups without a click, no file
// access from file: pages, no WebRTC, no pages over TLS with certificate
// errors, and permission requests denied unless decide_permission allows or
// asks the user.
#pragma once

#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace shell {

// Turns off what pages could reach through a web view's settings.
void restrict_web_view_settings(WebKitSettings*);

// Loads over TLS whose certificate does not verify fail; the user is never asked.
void refuse_tls_errors(WebKitWebsiteDataManager*);

// What a permission request asks for ("geolocation", "camera and microphone", ...).
std::string permission_kind(WebKitPermissionRequest*);

// The web view's "permission-request" handler: denies the request and writes
// one line, "[shell] denied <kind> permission to <page>", the page named as
// page_in_line names it.
gboolean deny_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer);

// The line of deny_permission_request, for a request refused elsewhere.
void write_denied_line(std::string_view kind, std::string_view page);

// A page's URL as a line on standard error may show it: its origin and path,
// without user name, password, query or fragment, which may carry tokens.
std::string page_in_line(std::string_view url);

}
