/*
 * Turns what a drop or paste names into files a page may receive. URI text first becomes local
 * paths in local_paths_of_uri_list, and select_regular_files then checks those paths against the
 * disk and the caps. It looks only at metadata, never at contents, and media types are guessed
 * from names alone. A path that fails a check adds a line to the result instead of ending the
 * call, so callers get the accepted files and the reasons together.
 */
#include "handed_files.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <gio/gio.h>
#include <sys/stat.h>

namespace shell {

std::string display_path(std::filesystem::path const& path)
{
    g_autofree char* text = g_filename_display_name(path.c_str());
    return text ? text : "";
}

std::string media_type_of_name(std::string const& name)
{
    gboolean uncertain = FALSE;
    g_autofree char* content_type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    g_autofree char* media_type = content_type ? g_content_type_get_mime_type(content_type) : nullptr;
    // GLib answers application/octet-stream when it cannot tell, so that counts as unknown and
    // gives an empty string.
    if (!media_type || std::string_view(media_type) == "application/octet-stream")
        return {};
    return media_type;
}

// What a path that is not a regular file is, for its line.
static char const* kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return "it is a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device";
    if (S_ISFIFO(mode))
        return "it is a pipe";
    if (S_ISSOCK(mode))
        return "it is a socket";
    return "it is not a regular file";
}

HandedFiles select_regular_files(
    std::vector<std::filesystem::path> const& paths, FileCaps const& caps, std::string_view what)
{
    HandedFiles handed;
    std::uint64_t bytes = 0;
    auto skip = [&](std::filesystem::path const& path, std::string_view why) {
        handed.skipped.push_back(
            "[shell] " + std::string(what) + " file skipped: " + display_path(path) + ": " + std::string(why));
    };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        auto const& path = paths[i];
        // Only kept files count towards the cap, not paths looked at. With a cap of 100 that is
        // reached at index 102 of 105 paths, one line reports the remaining 3, which are never
        // examined. Exactly 100 good files give no line.
        if (handed.files.size() >= caps.max_files) {
            handed.skipped.push_back("[shell] " + std::string(what)
                + " files skipped: " + std::to_string(paths.size() - i) + " more than the "
                + std::to_string(caps.max_files) + " files taken at once");
            break;
        }
        struct stat status {};
        // stat, not lstat: a link to a regular file is that file.
        if (stat(path.c_str(), &status) != 0) {
            skip(path, std::string("it cannot be read: ") + std::strerror(errno));
            continue;
        }
        if (!S_ISREG(status.st_mode)) {
            skip(path, kind_of(status.st_mode));
            continue;
        }
        auto size = static_cast<std::uint64_t>(status.st_size);
        // The running total never exceeds max_bytes, so this subtraction cannot wrap, whereas
        // adding size to the total first could. With 500 of 512 MiB taken, a 20 MiB file is
        // skipped, but a later 5 MiB file still fits.
        if (size > caps.max_bytes - bytes) {
            skip(path, "the files would be more than " + std::to_string(caps.max_bytes >> 20) + " MiB in all");
            continue;
        }
        bytes += size;
        g_autofree char* name = g_filename_display_basename(path.c_str());
        // The time joins whole seconds and nanoseconds: 12 s and 345678901 ns give 12345 ms.
        handed.files.push_back(HandedFile {
            .path = path,
            .bytes = {},
            .name = name,
            .media_type = media_type_of_name(name),
            .size = size,
            .modified_ms = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000,
        });
    }
    return handed;
}

// A file: URI of this machine (no host, "localhost" or its own name).
static std::optional<std::filesystem::path> local_path_of_uri(char const* uri)
{
    g_autofree char* host = nullptr;
    g_autofree char* path = g_filename_from_uri(uri, &host, nullptr);
    if (!path || (host && *host && g_strcmp0(host, "localhost") != 0 && g_strcmp0(host, g_get_host_name()) != 0))
        return std::nullopt;
    return std::filesystem::path(path);
}

std::vector<std::filesystem::path> local_paths_of_uri_list(std::string_view uri_list)
{
    std::vector<std::filesystem::path> paths;
    std::string text(uri_list);
    g_auto(GStrv) uris = g_uri_list_extract_uris(text.c_str());
    for (auto** uri = uris; uri && *uri; ++uri) {
        if (auto path = local_path_of_uri(*uri))
            paths.push_back(std::move(*path));
    }
    // "x-special/gnome-copied-files": "copy" or "cut", then one URI a line.
    if (paths.empty() && (text.starts_with("copy\n") || text.starts_with("cut\n"))) {
        // The text is known to hold a newline, so there is a second element to start from, even if
        // it is empty.
        g_auto(GStrv) lines = g_strsplit(text.c_str(), "\n", -1);
        for (auto** line = lines + 1; *line; ++line) {
            // Drops trailing white space in place, such as the CR of a CRLF ending, which would
            // otherwise stay in the URI.
            g_strchomp(*line);
            if (auto path = local_path_of_uri(*line))
                paths.push_back(std::move(*path));
        }
    }
    return paths;
}

}
