// Where the tray's symbolic icon lies, so that status areas can find it by name
// also when the application is not installed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace desktop {

// The themed icon the tray names, and the folder of icon themes that holds it.
struct TrayIconTheme {
    std::string icon_name;
    std::string folder;
};

// The symbolic icon of the application `identifier` ("<identifier>-symbolic",
// in hicolor/symbolic/apps/ of a folder of icon themes), looked for relative to
// the executable: share/icons beside it (a release folder, and the build tree),
// then ../share/icons (an installed prefix). None where neither holds it, or
// where the folder's path is not UTF-8 text, which status areas cannot be sent.
std::optional<TrayIconTheme> find_tray_icon_theme(std::filesystem::path const& executable, std::string_view identifier);

}
