// The page-to-host bridge: decoding a page's call and deciding it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <base/result.h>
#include <nlohmann/json.hpp>
#include <shell/bridge/access.h>

namespace shell {

// Limits on one call's message: larger messages, and longer command keys, are refused.
inline constexpr std::size_t max_call_message_bytes = 8 * 1024 * 1024;
inline constexpr std::size_t max_command_key_bytes = 1024;

// One decoded call: {"cmd": "<command key>", "args": {...}}; absent arguments are {}.
struct PageCall {
    std::string key;
    nlohmann::json args;
};

// Decodes a page's message. Failures name what was wrong, never what was sent.
base::Result<PageCall> decode_call(std::string_view message);

// Who is calling: the calling frame as WebKit reports it (its URL, its
// document's origin as serialised by the page's realm, "null" when opaque,
// and whether it is the top frame), and its window and web view.
struct CallerPage {
    std::string url;
    std::string origin;
    bool main_frame = false;
    std::string window;
    std::string webview;
};

// Whether the URL is a page of the local scheme ("<scheme>://localhost/...").
bool is_local_page(std::string_view url, std::string_view local_scheme);

// The caller as the access check sees it. A local page is one of the local
// scheme whose origin is the local origin, in the top frame. Any other caller
// is a remote page judged by its URL, but only when its origin is that URL's
// origin; an opaque, missing or different origin gets no commands. The
// labels refer into `page`, which must outlive the caller: a temporary page
// is refused at compile time.
Caller resolve_caller(AccessTable const&, CallerPage const& page);
Caller resolve_caller(AccessTable const&, CallerPage&& page) = delete;

// Decides a call: keys without "plugin:" are application commands, of which
// there are none ("Command {} not found"); other keys go to the access check
// ("Command {} not allowed by ACL").
base::Result<Admission> authorize(AccessTable const&, std::string_view key, Caller const&);

std::string command_not_found(std::string_view key);
std::string command_not_allowed(std::string_view key);

// "plugin:<module>|<command>" split into module and command; empty when the key has no such form.
struct CommandKey {
    std::string_view module;
    std::string_view command;
};
CommandKey split_command_key(std::string_view key);

struct WindowRecord;

// A page's call as a backend hands it to the core (AppCore::page_call).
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

// The shell's own version, which pages may ask for.
inline constexpr std::string_view shell_version = "1.0.0";

// The command keys the shell itself answers ("plugin:window|hide", ...).
std::vector<std::string> core_command_keys();

}

namespace shell {

class AppHandle;

// Hands an event to the page listeners (plugin:event|listen) of the windows
// with this label only, not to the host's: a window's own events (its
// "theme-changed") and the progress of a command one page started.
// `payload_json` is the payload as JSON text.
void emit_to_window_pages(AppHandle const&, std::string_view window_label, std::string_view event, std::string_view payload_json);

}
