// Where a download is saved: the user's download folder, under the name the
// server suggests, never replacing a file that is there.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace shell {

// The folder downloads go to: XDG's download folder (`xdg_download_dir`, as
// GLib reads it from user-dirs.dirs; null when unset), unless it is unset,
// relative, or the home folder itself under any spelling or through a link
// (which user-dirs.dirs says once the user has deleted "Downloads"), or it is
// neither inside the home folder nor a folder of the user's own (`/`, the
// folder above the home folder, another user's folder, a folder that does not
// exist outside the home folder); then `home`/Downloads. A download must never
// land beside the user's dot files, or where another user decides what it
// replaces or who reads it.
std::filesystem::path download_folder(char const* xdg_download_dir, std::filesystem::path const& home);

// A folder of XDG's user-dirs.dirs as GLib reads it (null when unset), unless
// it is unset, relative, or the home folder itself under any spelling or
// through a link (user-dirs.dirs's way of saying the folder is not there).
std::optional<std::filesystem::path> xdg_user_folder(char const* xdg_dir, std::filesystem::path const& home);

// The suggested name as one harmless file name: only its last part (after any
// "/" or "\"), without control characters (C0, DEL, C1), without Unicode
// format characters (bidirectional controls, zero-width characters: general
// category Cf) and without leading dots, so it names no folder, no hidden
// file and nothing a terminal would act on ("../../.bash_profile" gives
// "bash_profile"), and shows as what it is ("photo<U+202E>gpj.exe" gives
// "photogpj.exe", not what shows as "photoexe.jpg"). A name with nothing left
// becomes "download".
std::string safe_download_name(std::string_view suggested);

// "report.pdf", else "report (1).pdf", "report (2).pdf"... the first for which
// `taken` says no; `taken` is asked for each candidate in that order, and may
// claim the candidate as it answers. The extension is the part after the last
// dot, unless the name starts with it (".bashrc" has none).
std::filesystem::path unique_download_path(std::filesystem::path const& folder, std::string_view name,
    std::function<bool(std::filesystem::path const&)> const& taken);

}
