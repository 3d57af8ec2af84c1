// The host's half of the page-to-host bridge: a page's call, as a backend
// receives it, decided by the access check (shell/access/page_call.h),
// handed to its command (an extension's, or the shell's own) and answered
// once, on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <base/result.h>
#include <shell/backend/app_core.h>

namespace shell {

struct WindowRecord;

// A page's call as a backend receives it.
struct IncomingCall {
    std::string message;  // as the page sent it
    // The calling frame as the web process reports it: its URL, its document's
    // origin ("null" when opaque) and whether it is the web view's top frame.
    std::string frame_url;
    std::string frame_origin;
    bool main_frame = false;
    std::shared_ptr<WindowRecord> window;
    std::string webview_label;
};

// Receives the one answer of a call, on the main thread: at once for a refused
// or malformed call, otherwise when the command answers (or drops the call).
// Answers given on other threads are handed to the event loop; when the loop
// has ended they are lost with it.
using ReplySink = std::function<void(std::uint64_t call, base::Result<nlohmann::json> const& answer)>;

// Main thread: what a backend does with a page's call. The sink gets exactly
// one answer for `call`.
void dispatch_page_call(AppCore&, IncomingCall, std::uint64_t call, ReplySink);

// The shell's own version, which pages may ask for.
inline constexpr std::string_view shell_version = "1.0.0";

// The command keys the shell itself answers ("plugin:window|hide", ...).
std::vector<std::string> core_command_keys();

}
