// The desktop's folders, colour scheme and pointer, as the backend reads them,
// and the colour scheme's change reaching the application and its windows.
#include <shell/app.h>
#include <shell/main_thread_call.h>
#include <shell/page_events.h>

#include "app_state.h"

namespace shell {

std::string_view theme_name(Theme theme) { return theme == Theme::Dark ? "dark" : "light"; }

namespace {

// The folder's name as pages know it, and the user-dirs.dirs key behind it.
struct UserFolderName {
    std::string_view name;
    std::string_view key;
};

UserFolderName user_folder_name(UserFolder folder)
{
    switch (folder) {
    case UserFolder::Audio:
        return { "Audio", "XDG_MUSIC_DIR" };
    case UserFolder::Desktop:
        return { "Desktop", "XDG_DESKTOP_DIR" };
    case UserFolder::Document:
        return { "Document", "XDG_DOCUMENTS_DIR" };
    case UserFolder::Download:
        return { "Download", "XDG_DOWNLOAD_DIR" };
    case UserFolder::Picture:
        return { "Picture", "XDG_PICTURES_DIR" };
    case UserFolder::Public:
        return { "Public", "XDG_PUBLICSHARE_DIR" };
    case UserFolder::Template:
        return { "Template", "XDG_TEMPLATES_DIR" };
    case UserFolder::Video:
        return { "Video", "XDG_VIDEOS_DIR" };
    }
    return { "unknown", "" };
}

}

base::Result<std::filesystem::path> AppHandle::user_folder(UserFolder folder) const
{
    auto found = TRY(call_on_main_thread<std::optional<std::filesystem::path>>(
        *this, [state = state_, folder]() -> base::Result<std::optional<std::filesystem::path>> {
            if (!state->backend)
                return base::fail("the application has ended");
            return state->backend->user_folder(folder);
        }));
    if (!found) {
        auto [name, key] = user_folder_name(folder);
        // Never the home folder in its place: a page would write into it.
        return base::fail(
            "the desktop defines no " + std::string(name) + " folder (" + std::string(key) + " in user-dirs.dirs)");
    }
    return *found;
}

base::Result<PhysicalPosition> AppHandle::cursor_position() const
{
    return call_on_main_thread<PhysicalPosition>(*this, [state = state_]() -> base::Result<PhysicalPosition> {
        if (!state->backend)
            return base::fail("the application has ended");
        return state->backend->cursor_position();
    });
}

void AppCore::theme_changed(Theme theme)
{
    auto& app = app_;
    if (app.exit_requested)
        return;
    AppEvent changed { .kind = AppEvent::Kind::ThemeChanged, .theme = theme };
    dispatch_app_event(app, changed);
    std::vector<std::shared_ptr<CoreWindow>> windows;
    {
        std::scoped_lock lock(app.windows_mutex);
        windows = app.windows;
    }
    auto payload = "\"" + std::string(theme_name(theme)) + "\"";
    AppHandle handle(app.shared_from_this());
    for (auto const& window : windows) {
        if (window->destroyed)
            continue;
        dispatch_window_event(app, window, WindowEvent { .kind = WindowEvent::Kind::ThemeChanged, .theme = theme });
        // Pages hear it as the window's own event.
        emit_to_window_pages(handle, window->label, "theme-changed", payload);
    }
}

}
