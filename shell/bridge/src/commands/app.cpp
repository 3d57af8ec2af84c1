// The app module: the application's identity and the shell's version.
#include <shell/bridge/bridge.h>

#include "commands.h"

namespace shell::commands {

namespace {

// These handlers ignore the invocation, so arguments a page sends have no effect. Version and
// identifier come from the configuration, name and bundle type from the package information.
base::Result<json> app_version(AppHandle const& app, Invocation&) { return json(app.config().version); }
base::Result<json> app_name(AppHandle const& app, Invocation&) { return json(app.package_info().name); }
base::Result<json> app_identifier(AppHandle const& app, Invocation&) { return json(app.config().identifier); }
base::Result<json> app_bundle_type(AppHandle const& app, Invocation&) { return json(app.package_info().bundle_type); }
base::Result<json> shell_version_command(AppHandle const&, Invocation&) { return json(std::string(shell_version)); }

// The fourth field stays null in each row, so these commands answer through their return value.
constexpr Command commands[] = {
    { "app", "version", app_version },
    { "app", "name", app_name },
    { "app", "identifier", app_identifier },
    { "app", "bundle_type", app_bundle_type },
    { "app", "shell_version", shell_version_command },
};

}

// The span points at a static array and stays valid.
std::span<Command const> app_commands() { return commands; }

}
