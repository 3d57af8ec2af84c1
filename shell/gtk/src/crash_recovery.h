// A web process that ends without being asked to (crash_recovery.cpp).
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

// Reloads a window's page after its web process ended.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer native_window);

}
