// The shell's own page commands, module by module.
#include <algorithm>
#include <array>

#include <shell/bridge/bridge.h>

#include "../dispatch.h"
#include "commands.h"

namespace shell {

namespace {

using commands::Command;

// In the order the modules are listed to pages.
std::array<std::span<Command const>, 13> modules()
{
    return { commands::app_commands(), commands::event_commands(), commands::path_commands(),
        commands::webview_commands(), commands::window_commands(),
        // The desktop's folders, events, colour scheme, pointer and inspector.
        commands::app_event_commands(), commands::path_directory_commands(), commands::window_desktop_commands(),
        commands::webview_devtools_commands(),
        // What pages make.
        commands::resources_commands(), commands::image_commands(), commands::menu_commands(),
        commands::tray_commands() };
}

}

std::vector<std::string> core_command_keys()
{
    std::vector<std::string> keys;
    // Gives keys such as "plugin:path|join", in the order modules() lists them.
    for (auto module : modules())
        for (auto const& command : module)
            keys.push_back("plugin:" + std::string(command.module) + "|" + std::string(command.command));
    return keys;
}

// Returns false when no module has the command, with the invocation left untouched for the caller.
bool run_core_command(AppHandle const& app, std::string_view module_name, Invocation& invocation)
{
    for (auto module : modules()) {
        auto found = std::ranges::find_if(module, [&](Command const& command) {
            return command.module == module_name && command.command == invocation.command;
        });
        // Keep looking: several lists can share a module name, as the two "path" lists do, so a
        // miss in one settles nothing.
        if (found == module.end())
            continue;
        if (found->run_and_answer_later) {
            // The handler takes over the whole invocation, `respond` included, so nothing here may
            // use it afterwards.
            found->run_and_answer_later(app, std::move(invocation));
            return true;
        }
        // `respond` is moved out first, then called once with what the handler returns, be it a
        // value or an error.
        auto respond = std::move(invocation.respond);
        respond(found->run(app, invocation));
        return true;
    }
    return false;
}

}
