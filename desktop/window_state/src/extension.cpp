/*
 * Wires the window state feature into the application. One store is captured by the start-up hook,
 * the window hook, the exit hook and the two commands that need it, so they all work on the same
 * cache and locks. Data flows from the state file into the cache at start-up, from there to each
 * window as it becomes ready, and back to the file on a save command or at exit.
 */
#include <window_state/extension.h>

#include <window_state/state_file.h>

namespace window_state {

shell::Extension extension()
{
    // One store per application: the extension is built once for it.
    auto store = std::make_shared<StateStore>();
    shell::Extension extension;
    extension.name = "window-state";
    extension.initialize = [store](shell::AppHandle const& app, nlohmann::json const*) -> base::Result<> {
        // No folder, no file or an unreadable one: an empty cache, and no report.
        if (auto folder = app.config_dir())
            load_state(*store, state_file_path(*folder));
        return {};
    };
    extension.on_window_ready = [store](shell::Window const& window) { window_ready(store, window, StateFlags::ALL); };
    extension.on_exit = [store](shell::AppHandle const& app) {
        base::ignore_failure(
            save(*store, app, StateFlags::ALL), "at exit there is nobody to tell; the last saved file stays");
    };
    extension.commands.emplace("save_window_state", [store](shell::AppHandle const& app, shell::Invocation invocation) {
        save_window_state_command(store, app, std::move(invocation));
    });
    extension.commands.emplace("restore_state", [store](shell::AppHandle const& app, shell::Invocation invocation) {
        restore_state_command(store, app, std::move(invocation));
    });
    // Captures no store: the answer is a constant.
    extension.commands.emplace("filename", filename_command);
    return extension;
}

}
