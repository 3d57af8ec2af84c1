/*
 * Writes the new content to a temporary neighbour and swaps it in with one rename, so the target's
 * name never leads to a half-written file. A failure from the write up to the rename removes the
 * neighbour and is returned; a failed flush of the folder is dropped.
 */
#include <base/replace_file.h>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <base/file_descriptor.h>
#include <base/ignore_status.h>

namespace base {

Result<> replace_file(std::filesystem::path const& path, std::string_view content, mode_t mode)
{
    auto temporary = path;
    // Appending to the name keeps both files in one folder, as rename cannot cross file systems.
    temporary += ".tmp";
    // What an earlier write left behind; a folder in its place makes the open below fail.
    ignore_status(::unlink(temporary.c_str()), "a missing file is what is wanted; the open below reports the rest");
    FileDescriptor file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode));
    if (!file.valid())
        return std::unexpected(system_failure("cannot create", temporary, errno));
    auto written = [&]() -> Result<> {
        if (auto all = write_all(file.get(), content); !all)
            return std::unexpected(system_failure("cannot write", temporary, all.error().value()));
        // This must precede the rename, or a crash could leave the new name on content that never
        // reached the disk.
        if (::fsync(file.get()) != 0)
            return std::unexpected(system_failure("cannot flush", temporary, errno));
        // Closed by hand because the destructor would lose the error.
        if (file.close() != 0)
            return std::unexpected(system_failure("cannot write", temporary, errno));
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            return std::unexpected(system_failure("cannot replace", path, errno));
        return {};
    }();
    if (!written) {
        ignore_status(::unlink(temporary.c_str()), "the failure reported is the write's");
        return written;
    }
    // The rename itself reaches the disk with the folder's entry.
    auto const folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid())
        ignore_status(::fsync(directory.get()),
            "the file is complete either way; only the rename may not reach the disk before a crash");
    return {};
}

}
