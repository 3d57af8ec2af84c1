// Files dropped onto a web view, and files or an image pasted into it, for
// pages that may have them: the page's listeners learn the dropped paths and
// the pointer's position, and its elements get the files as Files in their
// `drop` and `paste` events. Pages that may not have them get nothing: the
// drag is refused, and a paste is left to WebKit, which pastes text only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include <shell/file_drag.h>

#include "file_handoff.h"
#include "handed_files.h"

namespace shell {

// What a window's drops and pastes need from the application.
struct PageFileHost {
    // Whether the page the web view shows (its URL) may have files and paths.
    std::function<bool(std::string_view url)> takes_files;
    // Reports a drag to the page's listeners.
    std::function<void(FileDrag const&)> dragged;
    FileHandoff* handoff = nullptr;
    FileCaps caps;
};

// Take over the web view's drops of files and its pastes of files and
// images. Other drags (text, links) and text pastes stay WebKit's.
void attach_file_drops(WebKitWebView*, std::shared_ptr<PageFileHost>);
void attach_pasted_files(WebKitWebView*, std::shared_ptr<PageFileHost>);

// The local paths a drag's or the clipboard's URI list names.
std::vector<std::filesystem::path> local_paths_of_selection(GtkSelectionData*);

// Pastes what the clipboard holds into the web view's focused element, as
// Ctrl+V does: files or an image as Files, else WebKit's own paste.
void paste_into(WebKitWebView*);

}
