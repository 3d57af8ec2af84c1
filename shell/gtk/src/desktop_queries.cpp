// The desktop's folders and pointer, and the web view's inspector.
#include <gdk/gdkx.h>

#include "backend.h"
#include "color_scheme.h"
#include "download_names.h"
#include "native_window.h"

namespace shell {

namespace {

GUserDirectory glib_directory(UserFolder folder)
{
    switch (folder) {
    case UserFolder::Audio:
        return G_USER_DIRECTORY_MUSIC;
    case UserFolder::Desktop:
        return G_USER_DIRECTORY_DESKTOP;
    case UserFolder::Document:
        return G_USER_DIRECTORY_DOCUMENTS;
    case UserFolder::Download:
        return G_USER_DIRECTORY_DOWNLOAD;
    case UserFolder::Picture:
        return G_USER_DIRECTORY_PICTURES;
    case UserFolder::Public:
        return G_USER_DIRECTORY_PUBLIC_SHARE;
    case UserFolder::Template:
        return G_USER_DIRECTORY_TEMPLATES;
    case UserFolder::Video:
        return G_USER_DIRECTORY_VIDEOS;
    }
    return G_USER_DIRECTORY_DESKTOP;
}

}

std::optional<std::filesystem::path> GtkBackend::user_folder(UserFolder folder)
{
    char const* configured = g_get_user_special_dir(glib_directory(folder));
    // The download folder is where downloads go, which has a fallback of its own.
    if (folder == UserFolder::Download)
        return download_folder(configured, g_get_home_dir());
    return xdg_user_folder(configured, g_get_home_dir());
}

base::Result<Theme> GtkBackend::theme()
{
    if (!color_scheme_)
        return base::fail("the desktop's colour scheme is not known before the application starts");
    return current_theme(*color_scheme_);
}

// Wayland gives no application the pointer's place on the desktop, only within
// its own surfaces while the pointer is over them.
base::Result<PhysicalPosition> GtkBackend::cursor_position()
{
    auto* display = gdk_display_get_default();
    if (!display)
        return base::fail("no display");
    if (!GDK_IS_X11_DISPLAY(display))
        return base::fail(
            "the pointer's position cannot be read on Wayland: the compositor tells no application where it is");
    auto* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer)
        return base::fail("the display has no pointer");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // GDK answers in logical pixels of the monitor the pointer is on.
    int scale = 1;
    if (auto* monitor = gdk_display_get_monitor_at_point(display, x, y))
        scale = gdk_monitor_get_scale_factor(monitor);
    return PhysicalPosition { x * scale, y * scale };
}

base::Result<> GtkBackend::toggle_devtools(WindowRecord& window)
{
    if constexpr (!developer_tools_built)
        return base::fail(std::string(devtools_unavailable));
    auto* inspector = webkit_web_view_get_inspector(static_cast<GtkNativeWindow&>(*window.native).web_view);
    // The inspector has a web view of its own only while it is open.
    if (webkit_web_inspector_get_web_view(inspector))
        webkit_web_inspector_close(inspector);
    else
        webkit_web_inspector_show(inspector);
    return {};
}

}
