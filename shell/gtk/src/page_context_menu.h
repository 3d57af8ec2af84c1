// The web view's context menu, with every entry working: no entries that open
// a new window (a window has one web view), "Save ... As" entries that ask
// where to save, and Back, Forward and Reload as the window's own actions.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

// The web view's "context-menu" handler; `native_window` is the window's GtkNativeWindow.
gboolean adjust_context_menu(
    WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer native_window);

// Downloads `url` into a place the user chooses (the window's "save-as" action).
void save_as(WebKitWebView*, char const* url);

}
