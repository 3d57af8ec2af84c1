// A window's answer to its page's permission requests (permission_requests.cpp).
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

// The web view's "permission-request" handler; `native_window` is its GtkNativeWindow.
gboolean decide_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer native_window);

}
