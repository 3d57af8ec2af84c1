/*
 * Reads a file whose absolute path a page supplied, provided it lies beneath one of a given list
 * of folders. The path is first compared as text with each folder's given and resolved forms; a
 * form that holds it is then opened, and the kernel resolves the rest of the path beneath that
 * directory. Type and size are checked on the open descriptor, not on the path, so they apply to
 * the very file whose bytes are returned.
 */
#include "app_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <base/file_descriptor.h>

namespace shell {

namespace {

namespace fs = std::filesystem;

// Compares whole path components, so /data/app holds /data/app/x but not /data/apple. The folder
// itself does not count as inside, because something must be left of the path after it.
bool inside(fs::path const& folder, fs::path const& path)
{
    auto [folder_end, path_at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folder_end == folder.end() && path_at != path.end();
}

// The folders as given and as the file system resolves them, since either
// may be how a page names a file in them.
std::vector<fs::path> folder_forms(std::vector<fs::path> const& folders)
{
    std::vector<fs::path> forms;
    for (auto const& folder : folders) {
        if (!folder.is_absolute())
            continue;
        forms.push_back(folder.lexically_normal());
        std::error_code error;
        auto resolved = fs::canonical(folder, error);
        if (!error && resolved != forms.back())
            forms.push_back(resolved);
    }
    return forms;
}

// Opens `relative` beneath the folder; -1 with errno set on failure.
int open_beneath(fs::path const& folder, fs::path const& relative)
{
    int directory = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return -1;
    open_how how {};
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; read_whole turns such a
    // file away afterwards.
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int file = static_cast<int>(syscall(SYS_openat2, directory, relative.c_str(), &how, sizeof how));
    // close may change errno, which the caller reads to tell a refusal from a missing file.
    int saved = errno;
    close(directory);
    errno = saved;
    return file;
}

base::Result<std::vector<std::uint8_t>> read_whole(int fd, std::string const& path, std::size_t max_bytes)
{
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return base::fail("cannot read " + path + ": not a regular file");
    if (static_cast<std::uint64_t>(status.st_size) > max_bytes)
        return base::fail("cannot read " + path + ": larger than " + std::to_string(max_bytes) + " bytes");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto got = read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return base::fail("cannot read " + path + ": " + std::strerror(errno));
        // The file became shorter after fstat; the resize below cuts the unread tail off the
        // buffer.
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

}

base::Result<std::vector<std::uint8_t>> read_file_inside(
    std::vector<fs::path> const& folders, std::string const& path, std::size_t max_bytes)
{
    fs::path wanted(path);
    auto refused = base::fail("path not allowed: " + path);
    if (!wanted.is_absolute())
        return refused;
    // Folds ".." before the comparison: /data/app/../x becomes /data/x, which /data/app does not
    // hold.
    wanted = wanted.lexically_normal();
    for (auto const& folder : folder_forms(folders)) {
        if (!inside(folder, wanted))
            continue;
        int fd = open_beneath(folder, wanted.lexically_relative(folder));
        if (fd < 0) {
            // A link leading out of the folder.
            if (errno == EXDEV || errno == ELOOP)
                return refused;
            // The folder is there, so the file itself is missing. With the folder missing too, the
            // next form is tried.
            if (errno == ENOENT && fs::exists(folder))
                return base::fail("cannot read " + path + ": " + std::strerror(errno));
            continue;
        }
        base::FileDescriptor owned(fd);
        return read_whole(owned.get(), path, max_bytes);
    }
    return refused;
}

}
