// Page calls reaching the host: decided by the access check, handed to their
// command, answered once on the main thread. Not part of the public interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <shell/app.h>

#include "../core/app_state.h"

namespace shell {

// Receives the one answer of a call, on the main thread.
using ReplySink = void (*)(std::uint64_t call, base::Result<nlohmann::json> const& answer);

struct IncomingCall {
    std::string message;    // as the page sent it
    // The calling frame as the web process reports it: its URL, its document's
    // origin ("null" when opaque) and whether it is the web view's top frame.
    std::string frame_url;
    std::string frame_origin;
    bool main_frame = false;
    std::shared_ptr<WindowState> window;
    std::string webview_label;
};

// Main thread. The sink gets exactly one answer for `call`: at once for a
// refused or malformed call, otherwise when the command answers (or drops the
// call). Answers given on other threads are handed to the event loop; when
// the loop has ended they are lost with it.
void dispatch_page_call(AppState&, IncomingCall, std::uint64_t call, ReplySink);

// The shell's own commands ("plugin:window|hide", "plugin:event|listen", ...).
// Returns false when the shell has no such command.
bool run_core_command(AppHandle const&, std::string_view module, Invocation&);

// Hands an event to the page listeners of one window's page only (menu
// choices and tray clicks of what that page made).
void emit_to_page(AppHandle const&, Window const&, std::string_view event, nlohmann::json const& payload);

// The page listeners a window's page registered (plugin:event|listen) end with its page.
void forget_page_listeners(AppHandle const&, WindowState const&);

}
