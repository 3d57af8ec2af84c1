#include "download_names.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <shell/control_characters.h>

namespace shell {

namespace {

// The number of bytes of the Unicode format character (general category Cf:
// bidirectional controls such as U+202E, zero-width characters, U+FEFF) that
// `text` starts with, or 0. They change how a name is shown, not what it
// names: "photo<U+202E>gpj.exe" shows as "photoexe.jpg".
std::size_t format_character_size(std::string_view text)
{
    std::int32_t at = 0;
    UChar32 code_point = 0;
    auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 4));
    U8_NEXT(text.data(), at, length, code_point);
    if (code_point < 0 || u_charType(code_point) != U_FORMAT_CHAR)
        return 0;
    return static_cast<std::size_t>(at);
}

}

std::optional<std::filesystem::path> xdg_user_folder(char const* xdg_dir, std::filesystem::path const& home)
{
    if (!xdg_dir || xdg_dir[0] != '/')
        return std::nullopt;
    // The same folder, however it is spelled or linked to; a folder that
    // does not exist yet cannot be the home folder.
    std::error_code missing;
    if (std::filesystem::equivalent(xdg_dir, home, missing))
        return std::nullopt;
    return xdg_dir;
}

namespace {

// Whether `inner` lies below `outer`, both without links, dots or trailing slashes.
bool is_below(std::filesystem::path const& inner, std::filesystem::path const& outer)
{
    auto [outer_end, inner_at] = std::ranges::mismatch(outer, inner);
    return outer_end == outer.end() && inner_at != inner.end();
}

// A folder for downloads: inside the home folder, or one of the user's own
// that holds no home folder (so neither `/` nor the home folder's parent,
// whoever owns them).
bool fit_for_downloads(std::filesystem::path const& folder, std::filesystem::path const& home)
{
    std::error_code error;
    auto real_folder = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return false;
    auto real_home = std::filesystem::weakly_canonical(home, error);
    if (error)
        return false;
    if (is_below(real_folder, real_home))
        return true;
    struct stat status {};
    return ::stat(real_folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
        && !is_below(real_home, real_folder);
}

}

std::filesystem::path download_folder(char const* xdg_download_dir, std::filesystem::path const& home)
{
    auto folder = xdg_user_folder(xdg_download_dir, home);
    if (folder && !fit_for_downloads(*folder, home))
        folder.reset();
    return folder.value_or(home / "Downloads");
}

std::string safe_download_name(std::string_view suggested)
{
    auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    std::string name;
    name.reserve(suggested.size());
    while (!suggested.empty()) {
        if (auto size = control_character_size(suggested)) {
            suggested.remove_prefix(size);
            continue;
        }
        if (auto size = format_character_size(suggested)) {
            suggested.remove_prefix(size);
            continue;
        }
        name += suggested.front();
        suggested.remove_prefix(1);
    }
    name.erase(0, name.find_first_not_of('.'));
    if (name.empty())
        return "download";
    return name;
}

std::filesystem::path unique_download_path(std::filesystem::path const& folder, std::string_view name,
    std::function<bool(std::filesystem::path const&)> const& taken)
{
    auto dot = name.rfind('.');
    if (dot == 0 || dot == std::string_view::npos)
        dot = name.size();
    auto stem = name.substr(0, dot);
    auto extension = name.substr(dot);
    auto candidate = folder / std::string(name);
    for (unsigned number = 1; taken(candidate); ++number)
        candidate = folder / (std::string(stem) + " (" + std::to_string(number) + ")" + std::string(extension));
    return candidate;
}

}
