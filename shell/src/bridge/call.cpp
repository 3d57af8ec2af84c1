#include <shell/bridge.h>
#include <shell/local_scheme.h>
#include <weburl/url.h>

namespace shell {

base::Result<PageCall> decode_call(std::string_view message)
{
    if (message.size() > max_call_message_bytes)
        return base::fail("invalid call: the message is larger than " + std::to_string(max_call_message_bytes) + " bytes");
    auto value = nlohmann::json::parse(message, nullptr, false);
    if (value.is_discarded())
        return base::fail("invalid call: the message is not JSON");
    if (!value.is_object())
        return base::fail("invalid call: the message is not an object");
    auto command = value.find("cmd");
    if (command == value.end() || !command->is_string())
        return base::fail("invalid call: \"cmd\" must be a text");
    auto const& key = command->get_ref<std::string const&>();
    if (key.empty())
        return base::fail("invalid call: \"cmd\" is empty");
    if (key.size() > max_command_key_bytes)
        return base::fail("invalid call: \"cmd\" is longer than " + std::to_string(max_command_key_bytes) + " bytes");
    PageCall call { key, nlohmann::json::object() };
    if (auto args = value.find("args"); args != value.end() && !args->is_null()) {
        if (!args->is_object())
            return base::fail("invalid call: \"args\" must be an object");
        call.args = std::move(*args);
    }
    return call;
}

static bool is_local_url(weburl::Url const& url)
{
    return url.scheme == local_scheme && url.host && *url.host == "localhost";
}

bool is_local_page(std::string_view url)
{
    auto parsed = weburl::parse(url);
    return parsed && is_local_url(*parsed);
}

Caller resolve_caller(AccessTable const& table, CallerPage const& page)
{
    Caller caller { page.window, page.webview, false, 0 };
    auto url = weburl::parse(page.url);
    if (!url)
        return caller;
    // URLs of a non-special scheme have an opaque origin, while WebKit gives
    // the registered local scheme its own: the local origin. Only the top
    // frame counts, so the start page framed by any page gets nothing.
    if (is_local_url(*url)) {
        caller.local = page.main_frame && page.origin == local_origin;
        return caller;
    }
    // A document with an opaque origin (a sandboxed frame, a page served
    // with a "sandbox" policy) gets nothing, whatever its URL; so does one
    // whose origin is not its URL's, such as about:blank with its parent's.
    if (page.origin == "null" || page.origin != url->origin_text())
        return caller;
    caller.remote_matches = match_remote_patterns(table, page.url);
    return caller;
}

std::string command_not_found(std::string_view key) { return "Command " + std::string(key) + " not found"; }
std::string command_not_allowed(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

base::Result<Admission> authorize(AccessTable const& table, std::string_view key, Caller const& caller)
{
    if (!key.starts_with("plugin:"))
        return base::fail(command_not_found(key));
    auto admitted = check_access(table, key, caller);
    if (!admitted)
        return base::fail(command_not_allowed(key));
    return *admitted;
}

CommandKey split_command_key(std::string_view key)
{
    if (!key.starts_with("plugin:"))
        return {};
    key.remove_prefix(7);
    auto bar = key.find('|');
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == key.size())
        return {};
    return { key.substr(0, bar), key.substr(bar + 1) };
}

}
