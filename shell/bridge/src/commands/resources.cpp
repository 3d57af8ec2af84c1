// The resources module: a page drops what it made.
#include "commands.h"
#include "resource_arguments.h"

namespace shell::commands {

namespace {

// Closes one of the calling window's resources by its `rid`, looking it up first so that an
// unknown id answers an error and never reaches close_resource.
base::Result<json> resources_close(AppHandle const&, Invocation& invocation)
{
    auto id = TRY(resource_id(member(invocation.args, "rid"), "rid"));
    TRY(find_resource(page_resources(invocation.window), id, "rid"));
    close_resource(invocation.window, id);
    return json();
}

constexpr Command commands[] = {
    { "resources", "close", resources_close },
};

}

std::span<Command const> resources_commands() { return commands; }

}
