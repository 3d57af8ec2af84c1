// Reserving a download's file before anything is written: the file is created
// by us, new, in the download folder, so that a link or a file already there is
// never written through or replaced, and the file is never executable.
#pragma once

#include <filesystem>
#include <string_view>

#include <base/result.h>

namespace shell {

// Creates `folder` when it is missing (mode 0700: downloads are the user's
// own), then the first free name for `name` in it (see unique_download_path),
// empty, with mode 0644 (less the umask). An existing file or link under a
// candidate name is passed over, never opened. Returns the file's path.
base::Result<std::filesystem::path> reserve_download_file(std::filesystem::path const& folder, std::string_view name);

// Removes the reserved file while it is still an empty regular file, so that a
// download that failed leaves nothing behind. (WebKit swaps the reservation for
// an empty file of its own as it starts writing; that one goes too.)
void remove_reserved_file(std::filesystem::path const&);

}
