// The shell's own commands, which a call reaches when no extension has its module.
#pragma once

#include <string_view>

#include <shell/app.h>

namespace shell {

// Runs the shell's command ("plugin:window|hide", "plugin:event|listen", ...).
// Returns false when the shell has no such command.
bool run_core_command(AppHandle const&, std::string_view module, Invocation&);

}
