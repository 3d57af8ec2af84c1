#include <link_opening/extension.h>

#include <link_opening/opener.h>

namespace link_opening {

namespace {

base::Result<std::optional<std::string>> optional_text(nlohmann::json const& args, char const* name)
{
    auto found = args.find(name);
    // A missing key and an explicit null both mean not given, so {"with": null} uses the default
    // opener. Any other value that is not a text is refused.
    if (found == args.end() || found->is_null())
        return std::optional<std::string>();
    if (!found->is_string())
        return base::fail(std::string("invalid argument `") + name + "`: expected a text");
    return std::optional(found->get<std::string>());
}

base::Result<> open(nlohmann::json const& args)
{
    auto path = TRY(optional_text(args, "path"));
    if (!path)
        return base::fail("invalid argument `path`: missing");
    auto with = TRY(optional_text(args, "with"));
    auto program = TRY(check_open_request(*path, with));
    auto command = opener_command(Platform::Linux, *path, program);
    return start_detached(command);
}

// One task per call; the answer does not wait for the opener.
void open_command(shell::AppHandle const& app, shell::Invocation invocation)
{
    app.spawn([args = std::move(invocation.args), respond = std::move(invocation.respond)] {
        auto started = open(args);
        respond(started ? base::Result<nlohmann::json>(nlohmann::json()) : std::unexpected(started.error()));
    });
}

}

shell::Extension extension()
{
    shell::Extension extension;
    extension.name = "shell";
    extension.commands.emplace("open", open_command);
    return extension;
}

}
