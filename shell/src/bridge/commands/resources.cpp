// The resources module: a page drops what it made.
#include "commands.h"
#include "resource_arguments.h"

namespace shell::commands {

namespace {

base::Result<json> resources_close(AppHandle const& app, Invocation& invocation)
{
    auto id = TRY(resource_id(member(invocation.args, "rid"), "rid"));
    auto& window = core_window(*invocation.window.record());
    // Looked up among the calling page's own resources, and only for the error: an id the page
    // does not hold ends the command here, before close_resource is reached.
    TRY(find_resource(page_resources(window), id, "rid"));
    close_resource(*app.state(), window, id);
    return json();
}

constexpr Command commands[] = {
    { "resources", "close", resources_close },
};

}

std::span<Command const> resources_commands() { return commands; }

}
