/*
 * Probes two folders in order for the icon file; the first that holds it settles the result, even
 * if its path is then rejected.
 */
#include "tray_icon_theme.h"

#include <weburl/utf8.h>

namespace desktop {

std::optional<TrayIconTheme> find_tray_icon_theme(std::filesystem::path const& executable, std::string_view identifier)
{
    auto name = std::string(identifier) + "-symbolic";
    // For /opt/app/bin/program the candidates are /opt/app/bin/share/icons, then
    // /opt/app/share/icons once normalised.
    auto beside = executable.parent_path();
    for (auto const& candidate : { beside / "share" / "icons", beside / ".." / "share" / "icons" }) {
        // With an error code, a folder that cannot be examined counts as lacking the icon instead
        // of throwing.
        std::error_code error;
        if (!std::filesystem::is_regular_file(candidate / "hicolor" / "symbolic" / "apps" / (name + ".svg"), error))
            continue;
        // An installed prefix's bin/../share/icons goes out as <prefix>/share/icons.
        auto text = candidate.lexically_normal().string();
        if (!weburl::is_valid_utf8(text))
            return std::nullopt;
        return TrayIconTheme { std::move(name), std::move(text) };
    }
    return std::nullopt;
}

}
