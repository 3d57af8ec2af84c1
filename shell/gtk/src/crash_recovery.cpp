// When a window's web process crashes or is killed, the web view stays blank
// until something loads a page again. The first time the page is reloaded;
// when the process ends again within a minute, the reload itself is likely what
// ends it, so the window goes back to its configured page instead.
#include "crash_recovery.h"

#include <shell/diagnostics.h>

#include "backend.h"
#include "native_window.h"

namespace shell {

static constexpr auto repeated_crash_window = std::chrono::minutes(1);

static char const* reason_text(WebKitWebProcessTerminationReason reason)
{
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return "ran out of memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return "was ended";
    }
    return "ended";
}

void on_web_process_terminated(WebKitWebView* web_view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto& native = *static_cast<GtkNativeWindow*>(data);
    // Ended on purpose, as when the window goes: nothing to recover.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    auto window = native.window.lock();
    if (!window || window->destroyed)
        return;
    // The page is gone with its process, and with it what it made.
    native.backend->core().page_replaced(*window);
    auto now = std::chrono::steady_clock::now();
    bool again = native.last_web_process_end && now - *native.last_web_process_end < repeated_crash_window;
    native.last_web_process_end = now;
    if (again) {
        write_diagnostic_line("[shell] the page of window \"", window->label, "\" ", reason_text(reason),
            " again; showing its start page");
        // The window starts over: its first page gets what the host gave the
        // first page at start-up (the start page's settings among them).
        for (auto const& source : native.first_document_sources)
            add_first_document_script(native, source);
        webkit_web_view_load_uri(web_view, native.backend->core().window_url(window->config).c_str());
        return;
    }
    write_diagnostic_line("[shell] the page of window \"", window->label, "\" ", reason_text(reason), "; reloading it");
    webkit_web_view_reload(web_view);
}

}
