// Downloads a page starts (downloads.cpp).
#pragma once

#include <webkit2/webkit2.h>

#include <shell/backend/app_core.h>

namespace shell {

// Saves downloads into the user's download folder under names that never
// replace a file; see downloads.cpp.
// Each that ends shows itself on the desktop (download_notifications.h).
void save_downloads_in_download_folder(WebKitWebContext*, AppCore&);
// Marks a download as one whose place the user chooses (see save_chooser.h),
// not one a page started.
void ask_where_to_save(WebKitDownload*);
// What decides which downloads a web view's page may start (download_gate.h):
// each navigation the web view admits, and each page it commits.
void note_navigation_for_downloads(WebKitWebView*, WebKitNavigationAction*);
void forget_navigations_for_downloads(WebKitWebView*);

}
