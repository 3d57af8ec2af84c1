#include <updater/extension.h>

#include <chrono>
#include <memory>

#include <shell/extension_state.h>
#include <shell/page_events.h>
#include <updater/checker.h>
#include <updater/install.h>
#include <updater/install_kind.h>
#include <updater/kept_package.h>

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

// The newer release a page may download: none when there is none, an
// error when the lookup fails or when the package manager updates this copy
// (then nothing is downloaded).
base::Result<std::optional<UpdateRecord>> update_to_fetch(shell::AppHandle const& app)
{
    auto update = find_update(app);
    if (!update)
        return base::fail(update.error().display());
    if (*update && !updates_itself(app.package_info().bundle_type))
        return base::fail(package_manager_notice(app.config().product_name, (**update).version));
    return std::move(*update);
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

// Progress of a download, for the page that asked for it: at most ten events
// a second, and always the one that completes an announced size.
class ProgressEvents {
public:
    ProgressEvents(shell::AppHandle app, std::string window_label)
        : app_(std::move(app))
        , window_label_(std::move(window_label))
    {
    }

    void operator()(std::uint64_t received, std::optional<std::uint64_t> total)
    {
        auto now = std::chrono::steady_clock::now();
        bool last = total && received >= *total;
        if (!last && now - sent_ < std::chrono::milliseconds(100))
            return;
        sent_ = now;
        nlohmann::json payload { { "downloaded", received },
            { "contentLength", total ? nlohmann::json(*total) : nlohmann::json() } };
        shell::emit_to_window_pages(app_, window_label_, download_progress_event, payload.dump());
    }

private:
    shell::AppHandle app_;
    std::string window_label_;
    std::chrono::steady_clock::time_point sent_ {};
};

// The calling page's window, which hears the progress.
std::string caller_label(shell::Invocation const& invocation)
{
    return invocation.window.record() ? invocation.window.label() : std::string();
}

MainThreadRunner main_thread_runner(shell::AppHandle const& app)
{
    return [app](std::function<void()> function) { return app.run_on_main_thread(std::move(function)).has_value(); };
}

std::filesystem::path package_folder(shell::AppHandle const& app)
{
    auto cache = app.cache_dir();
    return cache ? kept_package_folder(*cache) : std::filesystem::path();
}

void download_and_install_command(shell::AppHandle const& app, shell::Invocation invocation)
{
    app.spawn([app, label = caller_label(invocation), respond = std::move(invocation.respond)] {
        auto update = update_to_fetch(app);
        if (!update)
            return respond(base::fail(std::move(update.error().message)));
        if (!*update)
            return respond(nlohmann::json());
        ProgressEvents progress(app, label);
        std::uint64_t received = 0;
        auto installed = fetch_and_install(
            **update,
            [&](std::size_t chunk, std::optional<std::uint64_t> total) { progress(received += chunk, total); }, [] {},
            main_thread_runner(app));
        if (!installed)
            return respond(base::fail(installed.error().display()));
        respond(describe(**update));
    });
}

// The newest package, verified and kept for `install`; answers its version,
// or null when there is no newer release.
void download_command(shell::AppHandle const& app, shell::Invocation invocation)
{
    app.spawn([app, label = caller_label(invocation), respond = std::move(invocation.respond)] {
        auto folder = package_folder(app);
        if (folder.empty())
            return respond(base::fail("the updater has no folder to keep a package in"));
        auto update = update_to_fetch(app);
        if (!update)
            return respond(base::fail(std::move(update.error().message)));
        if (!*update)
            return respond(nlohmann::json());
        auto version = download_and_keep(**update, folder, ProgressEvents(app, label));
        if (!version)
            return respond(base::fail(version.error().display()));
        respond(nlohmann::json(*version));
    });
}

// Installs the package `download` kept; answers its version.
void install_command(shell::AppHandle const& app, shell::Invocation invocation)
{
    app.spawn([app, respond = std::move(invocation.respond)] {
        auto folder = package_folder(app);
        auto checker = make_update_checker(app);
        if (!checker)
            return respond(base::fail(checker.error().display()));
        auto version = folder.empty() ? update_error("no update has been downloaded; call `download` first")
                                      : install_kept_package(folder, *checker, main_thread_runner(app));
        if (!version)
            return respond(base::fail(version.error().display()));
        respond(nlohmann::json(*version));
    });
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
    extension.commands.emplace("download", download_command);
    extension.commands.emplace("install", install_command);
    return extension;
}

}
