// The GTK 3 + WebKitGTK backend, which puts the shell on the desktop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <shell/app.h>
#include <shell/backend/backend.h>

namespace shell {

// What the GTK backend's WebKit may spend memory and start-up time on. The
// defaults are the application's choices; a start-up benchmark turns one off at
// a time to measure what it buys or costs.
struct WebKitMemorySettings {
    // WebKit's document-viewer cache model: none of the memory and page caches a
    // browser keeps for going back and forth.
    bool document_viewer_cache = true;
    // Pages drawn in software: no GPU compositing, no GL context for it.
    bool software_rendering = true;
    // Web processes run in WebKit's bubblewrap sandbox. Only the start-up
    // benchmark turns it off, to measure what it costs; nothing a user sets
    // (no option, no environment variable) can.
    bool web_process_sandbox = true;
    // A hidden page's timers fire ever less often the longer it stays hidden:
    // WebKit stretches their alignment to the time the page has been hidden (up
    // to a limit), so a page's one-second clock no longer wakes both processes
    // every second or two while the window sits in the tray.
    bool hidden_page_timer_throttling = true;
    // The system's memory warnings come from GLib's memory monitor, which waits
    // for them, instead of WebKit's thread that reads the system's memory every
    // few seconds; each warning drops the pages' memory caches.
    bool memory_warnings_instead_of_polling = true;
    // WebKit's stand-in microphone and camera, for tests of what pages get
    // once the user allows them. The application never turns them on.
    bool mock_capture_devices = false;
};

// Creates the GTK 3 + WebKitGTK backend. Fails (without crashing) when there is no display.
base::Result<std::unique_ptr<Backend>> make_gtk_backend(WebKitMemorySettings const& memory = {});

}
