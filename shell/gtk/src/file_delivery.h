// The page's half of dropped and pasted files: a script of an isolated world
// (its globals are not the page's, and the page's content security policy
// does not govern its fetches) that fetches each handed file from its
// one-time URL into a File, puts the Files in a DataTransfer and dispatches
// the drag events or the paste event, in the main frame only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "file_handoff.h"
#include "handed_files.h"

namespace shell {

struct PageFileEvent {
    // While files are dragged over the page: "enter", "over", "leave"; then
    // "drop". "paste" goes to the focused element.
    enum class Kind { Enter, Over, Leave, Drop, Paste };
    Kind kind = Kind::Over;
    double x = 0, y = 0;  // in the page's CSS pixels
    std::vector<HandedFile> files;
};

struct PageFileOutcome {
    // The page got the event: for a drop, an element under the point asked
    // for it (cancelled its dragover); for a paste, the focus is in the main
    // frame's document, not in a frame.
    bool delivered = false;
    // The page cancelled the drop or paste event (it handled the files).
    bool handled = false;
    // One line for each file the page could not fetch.
    std::vector<std::string> failures;
};

// Runs the event in the web view's main frame; `done` runs once on the main
// thread (not when the web view is gone first). For drops and pastes each
// file is offered through `handoff` for this one delivery.
void deliver_page_file_event(
    WebKitWebView*, FileHandoff&, PageFileEvent const&, std::function<void(PageFileOutcome)> done);

// The name of the isolated world.
inline constexpr char file_delivery_world[] = "shell-files";

}
