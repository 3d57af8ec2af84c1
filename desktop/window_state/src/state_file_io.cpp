// Reading and writing the state file with plain system calls, so that each
// failure has its own description and the write can be made durable.
#include <window_state/state_file.h>

#include <base/file_descriptor.h>
#include <base/ignore_status.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>


namespace window_state {

namespace {

using base::FileDescriptor;
using base::system_failure;

base::Result<> write_all(int fd, std::string_view content, std::filesystem::path const& path)
{
    if (auto written = base::write_all(fd, content); !written)
        return std::unexpected(system_failure("cannot write", path, written.error().value()));
    return {};
}

}

base::Result<StateCache> read_state_file(std::filesystem::path const& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return std::unexpected(system_failure("cannot open", path, errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return std::unexpected(system_failure("cannot read", path, errno));
    if (!S_ISREG(status.st_mode))
        return base::fail(path.string() + " is not a regular file");
    if (static_cast<std::uintmax_t>(status.st_size) > max_state_file_size)
        return base::fail(path.string() + " is larger than " + std::to_string(max_state_file_size) + " bytes");

    auto const text = base::read_to_end(file.get(), max_state_file_size, static_cast<std::size_t>(status.st_size));
    if (!text && text.error() == std::errc::file_too_large)
        return base::fail(path.string() + " is larger than " + std::to_string(max_state_file_size) + " bytes");
    if (!text)
        return std::unexpected(system_failure("cannot read", path, text.error().value()));
    return parse_state_file(*text);
}

base::Result<> write_state_file(std::filesystem::path const& path, std::string_view content)
{
    auto folder = path.parent_path();
    std::error_code error;
    // Permissions 0777 before the process's file-creation mask.
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    if (error)
        return base::fail("cannot create " + folder.string() + ": " + error.message());

    // One temporary name: writes are serialised by the caller, and a crash
    // leaves at most this one file behind, which the next save reuses.
    auto temporary = path;
    temporary += ".tmp";
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666));
    if (file.get() < 0)
        return std::unexpected(system_failure("cannot create", temporary, errno));
    auto written = [&]() -> base::Result<> {
        TRY(write_all(file.get(), content, temporary));
        if (::fsync(file.get()) != 0)
            return std::unexpected(system_failure("cannot flush", temporary, errno));
        if (file.close() != 0)
            return std::unexpected(system_failure("cannot write", temporary, errno));
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            return std::unexpected(system_failure("cannot replace", path, errno));
        return {};
    }();
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    // The rename itself reaches the disk with the folder's entry.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        base::ignore_status(::fsync(directory.get()),
            "the file is complete either way; only the rename may not reach the disk before a crash");
    return {};
}

}
