#include <updater/root_only.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>

#include <base/file_descriptor.h>
#include <updater/app_folder.h>
#include <updater/platform_profile.h>
#include <updater/semver.h>

namespace updater {

namespace {

// The marker is one short line.
constexpr std::size_t marker_size_cap = 4 * 1024;

std::unexpected<UpdateError> refuse(std::string text) { return update_error(std::move(text)); }

// Only search permission is needed on the way down, so a user may check a
// folder whose parents it may not list; the descriptors still serve openat
// and the other calls relative to a folder.
base::FileDescriptor open_step(int folder, char const* name)
{
    return base::FileDescriptor(openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

UpdateResult<> check_folder(int descriptor, std::filesystem::path const& path)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return refuse("cannot check " + path.native() + ": " + std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        return refuse(path.native() + " is not a folder");
    if (auto const reason = not_root_only(status, path))
        return refuse(*reason);
    return {};
}

std::unexpected<UpdateError> cannot_open(std::filesystem::path const& path)
{
    if (errno == ENOTDIR || errno == ELOOP)
        return refuse(path.native() + " is a link or not a folder");
    return refuse("cannot open " + path.native() + ": " + std::strerror(errno));
}

}

std::optional<std::string> not_root_only(struct stat const& status, std::filesystem::path const& path)
{
    if (status.st_uid != 0)
        return path.native() + " is not owned by root";
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return path.native() + " may be changed by others than root";
    return std::nullopt;
}

UpdateResult<RootOnlyFolder> open_root_only_folder(std::filesystem::path const& folder)
{
    if (!folder.is_absolute() || folder.lexically_normal() != folder || folder.relative_path().empty())
        return refuse(folder.native() + " is not an absolute path of a folder below \"/\"");
    std::filesystem::path reached = "/";
    RootOnlyFolder opened { base::FileDescriptor(), open_step(AT_FDCWD, "/") };
    if (!opened.folder.valid())
        return cannot_open(reached);
    TRY(check_folder(opened.folder.get(), reached));
    for (auto const& name : folder.relative_path()) {
        if (name.empty())
            continue;  // a trailing separator
        reached /= name;
        auto next = open_step(opened.folder.get(), name.c_str());
        if (!next.valid())
            return cannot_open(reached);
        TRY(check_folder(next.get(), reached));
        opened.parent = std::exchange(opened.folder, std::move(next));
    }
    return opened;
}

UpdateResult<std::string> root_only_marker_version(int folder, std::filesystem::path const& folder_path)
{
    auto const path = folder_path / app_folder_marker;
    base::FileDescriptor marker(openat(
        folder, std::string(app_folder_marker).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!marker.valid() || fstat(marker.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return refuse(
            folder_path.native() + " does not hold the application's marker file " + std::string(app_folder_marker));
    if (auto const reason = not_root_only(status, path))
        return refuse(*reason);
    auto const text = base::read_to_end(marker.get(), marker_size_cap);
    if (!text)
        return refuse("cannot read " + path.native() + ": " + text.error().message());
    auto const version = marker_version(*text);
    if (!version || !parse_semantic_version(*version))
        return refuse(path.native() + " names no version");
    return *version;
}

}
