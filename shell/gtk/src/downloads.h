// Downloads a page starts (downloads.cpp).
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

// Saves downloads into the user's download folder under names that never
// replace a file; see downloads.cpp.
void save_downloads_in_download_folder(WebKitWebContext*);
// What decides which downloads a web view's page may start (download_gate.h):
// each navigation the web view admits, and each page it commits.
void note_navigation_for_downloads(WebKitWebView*, WebKitNavigationAction*);
void forget_navigations_for_downloads(WebKitWebView*);

}
