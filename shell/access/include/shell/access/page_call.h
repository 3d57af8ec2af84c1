// Deciding a page's call: decoding its message, who is calling, and whether
// the access table lets that caller call that command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <base/result.h>
#include <shell/access/access.h>

namespace shell {

// Longer command keys are refused (messages have a limit of their own, which
// the web-process module keeps too: max_call_message_bytes).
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

}
