// Reading a page's message: what it calls, with which arguments. What a page
// sends is hostile; a failure names what was wrong, never what was sent.
#include <shell/access/page_call.h>
#include <shell/internal/protocol.h>

namespace shell {

base::Result<PageCall> decode_call(std::string_view message)
{
    if (message.size() > bridge_messages::max_call_message_bytes)
        return base::fail(bridge_messages::call_message_too_large());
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
