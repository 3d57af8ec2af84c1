// Where a download is saved: the user's download folder, under the name the
// server suggests, never replacing a file that is there.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace shell {

// The suggested name without folders ("a/../b.pdf" gives "b.pdf"); a name that
// is empty or only dots becomes "download".
std::string safe_download_name(std::string_view suggested);

// "report.pdf", else "report (1).pdf", "report (2).pdf"... the first for which
// `taken` says no. The extension is the part after the last dot, unless the
// name starts with it (".bashrc" has none).
std::filesystem::path unique_download_path(std::filesystem::path const& folder, std::string_view name,
    std::function<bool(std::filesystem::path const&)> const& taken);

}
