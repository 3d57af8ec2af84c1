// Starting the opener: which program with which arguments, per platform, and
// starting it fully detached.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <base/result.h>
#include <link_opening/open_request.h>

namespace link_opening {

enum class Platform { Linux, MacOS };

struct OpenerCommand {
    std::string program;  // a path, or a name looked up on PATH
    std::vector<std::string> arguments;
};

// macOS: "/usr/bin/open" PATH, or "/usr/bin/open" PATH "-a" APPLICATION.
// Linux: "xdg-open" PATH, or the named program's executable with PATH.
OpenerCommand opener_command(Platform, std::string const& path, std::optional<Program> const& program);

// The executable that stands for a program on Linux ("google-chrome" for "Google Chrome").
std::string linux_executable(Program const&);

// Finds a program name on PATH (a name with a slash is taken as it is).
base::Result<std::string> find_on_path(std::string const& name);

// Starts the command detached from this process: no shell, its standard
// streams on /dev/null, in its own session, and not a child of ours. Fails
// with the system's description when it cannot be started.
base::Result<> start_detached(OpenerCommand const&);

}
