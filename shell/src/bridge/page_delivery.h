// How the host hands an event to a page's handler. Not part of the public interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <base/result.h>
#include <nlohmann/json.hpp>
#include <shell/window.h>

#include "../core/app_state.h"

namespace shell {

// The script that calls __deliver(handler, event, payload) of the shell's page
// API global (`global`, the configuration's name for it). The payload is the
// event's JSON text when it is JSON, otherwise the text itself.
std::string page_delivery_script(std::string_view global, std::int64_t handler, std::string_view event, std::string_view payload);

// Runs the script in the window's page.
void deliver_to_page(Window const&, std::string const& script);

// A page's `handler` argument: the number its shell global gave the handler.
base::Result<std::int64_t> handler_argument(nlohmann::json const& args);

// The most listeners a page may have at a time, of its own events and of the
// application's (plugin:event|listen and plugin:app|register_listener
// together): each event runs one script in the page for each of them.
inline constexpr std::size_t max_page_listeners = 1'000;

// Fails when the window's page has max_page_listeners already. The caller
// holds the state's page_listeners_mutex.
base::Result<> check_listener_room(AppState const&, Window const&);

}
