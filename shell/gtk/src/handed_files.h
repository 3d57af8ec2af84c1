// The files a drop or a paste hands to a page: only regular files (links to
// them too), within a number of files and of bytes in all. Everything else is
// skipped with one diagnostic line each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

namespace shell {

struct FileCaps {
    std::size_t max_files = 100;
    std::uint64_t max_bytes = std::uint64_t { 512 } << 20;
};

// A file on disk, or bytes in memory (a pasted image, `bytes` set).
struct HandedFile {
    std::filesystem::path path;
    std::shared_ptr<GBytes> bytes;
    std::string name;        // the file's name for display (UTF-8)
    std::string media_type;  // from the name, as browsers do; empty when unknown
    std::uint64_t size = 0;
    std::int64_t modified_ms = 0;  // since the epoch
};

struct HandedFiles {
    std::vector<HandedFile> files;
    // One finished diagnostic line for each path left out.
    std::vector<std::string> skipped;
};

// Looks at each path in turn (following links) and keeps the regular files
// while they fit the caps. `what` names the act in the lines ("dropped",
// "pasted").
HandedFiles select_regular_files(
    std::vector<std::filesystem::path> const& paths, FileCaps const&, std::string_view what);

// The local paths among a text/uri-list's URIs ("file:" URIs only; comment
// lines and other schemes are left out). Also takes the file managers'
// "x-special/gnome-copied-files" form, whose first line is "copy" or "cut".
std::vector<std::filesystem::path> local_paths_of_uri_list(std::string_view uri_list);

// The media type a browser gives a file of this name ("" when unknown).
std::string media_type_of_name(std::string const& name);

// The path as UTF-8 text for pages and lines (bytes that are not UTF-8 become U+FFFD).
std::string display_path(std::filesystem::path const&);

}
