#include <memory>

#include <shell/extension_state.h>
#include <updater/checker.h>
#include <updater/extension.h>
#include <updater/install.h>
#include <updater/install_kind.h>

namespace updater {

namespace {

constexpr std::string_view extension_name = "updater";

// What the extension keeps per running application, in its state slot: the
// section read at start-up, and the flag raised when the application quits.
// Set once by initialize, read only afterwards.
struct UpdaterState {
    UpdaterConfig config;
    std::shared_ptr<Cancellation> cancellation = std::make_shared<Cancellation>();
};

std::shared_ptr<UpdaterState const> find_entry(shell::AppHandle const& app)
{
    return shell::extension_state<UpdaterState const>(app, extension_name);
}

// Downloads, waits and installations of this application stop at once.
void cancel_updates(shell::AppHandle const& app)
{
    if (auto entry = find_entry(app))
        entry->cancellation->cancel();
}

UpdateResult<std::optional<UpdateRecord>> find_update(shell::AppHandle const& app)
{
    auto checker = TRY(make_update_checker(app));
    return check_for_update(checker);
}

nlohmann::json describe(UpdateRecord const& record)
{
    return {
        { "currentVersion", record.current_version },
        { "version", record.version },
        { "date", record.pub_date ? nlohmann::json(*record.pub_date) : nlohmann::json() },
        { "body", record.notes ? nlohmann::json(*record.notes) : nlohmann::json() },
        { "rawJson", record.raw_manifest },
    };
}

// Page commands. The network work runs as a task; the answer goes back through `respond`.
void check_command(shell::AppHandle const& app, shell::Invocation invocation)
{
    app.spawn([app, respond = std::move(invocation.respond)] {
        auto update = find_update(app);
        if (!update)
            return respond(base::fail(update.error().display()));
        respond(*update ? describe(**update) : nlohmann::json());
    });
}

void download_and_install_command(shell::AppHandle const& app, shell::Invocation invocation)
{
    app.spawn([app, respond = std::move(invocation.respond)] {
        auto update = find_update(app);
        if (!update)
            return respond(base::fail(update.error().display()));
        if (!*update)
            return respond(nlohmann::json());
        // The package manager updates this copy; nothing is downloaded.
        if (!updates_itself(app.package_info().bundle_type))
            return respond(base::fail(package_manager_notice(app.config().product_name, (*update)->version)));
        auto installed = fetch_and_install(
            **update, [](std::size_t, std::optional<std::uint64_t>) {}, [] {},
            [app](std::function<void()> function) { return app.run_on_main_thread(std::move(function)).has_value(); });
        if (!installed)
            return respond(base::fail(installed.error().display()));
        respond(describe(**update));
    });
}

// Separate download and install steps would need a package kept between two
// calls; no page of this application uses them.
void unsupported_command(shell::AppHandle const&, shell::Invocation invocation)
{
    invocation.respond(base::fail("`" + invocation.command + "` is not supported; use `download_and_install`"));
}

}

UpdateResult<UpdaterConfig> updater_config(shell::AppHandle const& app)
{
    if (auto entry = find_entry(app))
        return entry->config;
    auto const& sections = app.config().extensions;
    auto section = sections.find(extension_name);
    return read_updater_config(section == sections.end() ? nullptr : &section->second);
}

CancellationPtr updater_cancellation(shell::AppHandle const& app)
{
    if (auto entry = find_entry(app))
        return entry->cancellation;
    return nullptr;
}

shell::Extension extension()
{
    shell::Extension extension;
    extension.name = std::string(extension_name);
    extension.initialize = [](shell::AppHandle const& app, nlohmann::json const* section) -> base::Result<> {
        auto config = read_updater_config(section);
        if (!config)
            return base::fail(config.error().display());
        auto state = std::make_shared<UpdaterState const>(UpdaterState { .config = std::move(*config) });
        return shell::set_extension_state(app, extension_name, std::move(state));
    };
    extension.on_exit = cancel_updates;
    extension.commands.emplace("check", check_command);
    extension.commands.emplace("download_and_install", download_and_install_command);
    extension.commands.emplace("download", unsupported_command);
    extension.commands.emplace("install", unsupported_command);
    return extension;
}

}
