/*
 * Reduces a suggested download name to a bare file name, then numbers it until the caller's check
 * finds it free.
 */
#include "download_names.h"

#include <string>

namespace shell {

std::string safe_download_name(std::string_view suggested)
{
    auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    std::string name(suggested);
    std::erase(name, '\0');
    // Also true for an empty name, where the search finds nothing either.
    if (name.find_first_not_of('.') == std::string::npos)
        return "download";
    return name;
}

std::filesystem::path unique_download_path(std::filesystem::path const& folder, std::string_view name,
    std::function<bool(std::filesystem::path const&)> const& taken)
{
    auto dot = name.rfind('.');
    // Putting the dot at the end leaves the extension empty: "README" becomes "README (1)", while
    // "a.tar.gz" becomes "a.tar (1).gz".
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
