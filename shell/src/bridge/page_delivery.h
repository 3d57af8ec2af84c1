// How the host hands an event to a page's handler. Not part of the public interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <base/result.h>
#include <nlohmann/json.hpp>
#include <shell/window.h>

namespace shell {

// The script that calls __deliver(handler, event, payload) of the shell's page
// API global (`global`, the configuration's name for it). The payload is the
// event's JSON text when it is JSON, otherwise the text itself.
std::string page_delivery_script(std::string_view global, std::int64_t handler, std::string_view event, std::string_view payload);

// Runs the script in the window's page.
void deliver_to_page(Window const&, std::string const& script);

// A page's `handler` argument: the number its shell global gave the handler.
base::Result<std::int64_t> handler_argument(nlohmann::json const& args);

}
