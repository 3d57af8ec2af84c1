// Page calls reaching the host: decided by the access check, handed to their
// command, answered once on the main thread. Not part of the public interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <shell/app.h>
#include <shell/bridge/bridge.h>

#include "../core/app_state.h"

namespace shell {

// Main thread. The sink gets exactly one answer for `call` (see ReplySink).
void dispatch_page_call(AppState&, IncomingCall, std::uint64_t call, ReplySink);

// The shell's own commands ("plugin:window|hide", "plugin:event|listen", ...).
// Returns false when the shell has no such command.
bool run_core_command(AppHandle const&, std::string_view module, Invocation&);

// Hands an event to the page listeners of one window's page only (menu
// choices and tray clicks of what that page made).
void emit_to_page(AppHandle const&, Window const&, std::string_view event, nlohmann::json const& payload);

// The page listeners a window's page registered (plugin:event|listen) end with its page.
void forget_page_listeners(AppHandle const&, WindowRecord const&);

}
