#include <map>
#include <memory>
#include <mutex>

#include <updater/extension.h>

namespace updater {

namespace {

// The section read at start-up, per running application. Applications are
// told apart by their shared state; entries of ended applications are dropped
// whenever a new one is added.
struct ConfigStore {
    std::mutex mutex;
    std::map<std::weak_ptr<shell::AppState>, UpdaterConfig, std::owner_less<>> by_app;
};

ConfigStore& config_store()
{
    static ConfigStore store;
    return store;
}

void remember_config(shell::AppHandle const& app, UpdaterConfig config)
{
    auto& store = config_store();
    std::scoped_lock lock(store.mutex);
    std::erase_if(store.by_app, [](auto const& entry) { return entry.first.expired(); });
    store.by_app.insert_or_assign(std::weak_ptr(app.state()), std::move(config));
}

}

UpdateResult<UpdaterConfig> updater_config(shell::AppHandle const& app)
{
    {
        auto& store = config_store();
        std::scoped_lock lock(store.mutex);
        if (auto found = store.by_app.find(std::weak_ptr(app.state())); found != store.by_app.end())
            return found->second;
    }
    auto const& sections = app.config().extensions;
    auto section = sections.find("updater");
    return read_updater_config(section == sections.end() ? nullptr : &section->second);
}

shell::Extension extension()
{
    shell::Extension extension;
    extension.name = "updater";
    extension.initialize = [](shell::AppHandle const& app, nlohmann::json const* section) -> shell::Result<> {
        auto config = read_updater_config(section);
        if (!config)
            return shell::fail(config.error().display());
        remember_config(app, std::move(*config));
        return {};
    };
    return extension;
}

}
