/*
 * Probes icon folders near the executable for the application's symbolic SVG and pairs the icon's
 * name, without ".svg", with the folder that holds it.
 */
#include "tray_icon_theme.h"

#include <base/installed_files.h>
#include <weburl/utf8.h>

namespace desktop {

std::optional<TrayIconTheme> find_tray_icon_theme(std::filesystem::path const& executable, std::string_view identifier)
{
    auto name = std::string(identifier) + "-symbolic";
    auto const folder = base::find_beside_executable(
        executable, { "share/icons", "../share/icons" }, [&](std::filesystem::path const& candidate) {
            // With an error_code, a missing or unreadable candidate counts as no match instead of
            // throwing.
            std::error_code error;
            return std::filesystem::is_regular_file(
                candidate / "hicolor" / "symbolic" / "apps" / (name + ".svg"), error);
        });
    if (!folder || !weburl::is_valid_utf8(folder->native()))
        return std::nullopt;
    // Moved only now, since the lambda above reads name by reference.
    return TrayIconTheme { std::move(name), folder->native() };
}

}
