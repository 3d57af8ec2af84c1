// What web content may do in the GTK backend's web views, set on purpose
// rather than left at WebKit's defaults: no pop-ups without a click, no file
// access from file: pages, no WebRTC or media streams, no pages over TLS
// with certificate errors, and every permission request denied.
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

// A page's URL as a line on standard error may show it: its origin and path,
// without user name, password, query or fragment, which may carry tokens.
std::string page_in_line(std::string_view url);

}
