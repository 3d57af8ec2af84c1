#include "download_reservation.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <base/file_descriptor.h>

#include "download_names.h"

namespace shell {

namespace {

// The parents as the user's umask makes them; the folder itself private.
base::Result<> make_folder(std::filesystem::path const& folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(base::system_failure("cannot create the download folder", folder, errno));
    return {};
}

}

base::Result<std::filesystem::path> reserve_download_file(std::filesystem::path const& folder, std::string_view name)
{
    TRY(make_folder(folder));
    base::FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0)
        return std::unexpected(base::system_failure("cannot open the download folder", folder, errno));

    // Each candidate is created in the folder itself, never through a link
    // that has its name; the first one that did not exist is ours.
    int created = -1;
    int error = 0;
    auto path = unique_download_path(folder, name, [&](std::filesystem::path const& candidate) {
        created = ::openat(
            directory.get(), candidate.filename().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        error = created < 0 ? errno : 0;
        return created < 0 && error == EEXIST;
    });
    base::FileDescriptor file(created);
    if (file.get() < 0)
        return std::unexpected(base::system_failure("cannot create", path, error));
    return path;
}

void remove_reserved_file(std::filesystem::path const& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
        ::unlink(path.c_str());
}

}
