// Reading and writing the state file with plain system calls, so that each
// failure has its own description; a write replaces the whole file at once.
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <base/file_descriptor.h>
#include <base/replace_file.h>
#include <window_state/state_file.h>

namespace window_state {

using base::FileDescriptor;
using base::system_failure;

// Opens first and then checks the open descriptor, so the type and size tests apply to the very
// file that is read, even if the path is replaced meanwhile.
base::Result<StateCache> read_state_file(std::filesystem::path const& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return std::unexpected(system_failure("cannot open", path, errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return std::unexpected(system_failure("cannot read", path, errno));
    // Opening a folder for reading succeeds, so the type has to be checked separately.
    if (!S_ISREG(status.st_mode))
        return base::fail(path.string() + " is not a regular file");
    if (static_cast<std::uintmax_t>(status.st_size) > max_state_file_size)
        return base::fail(path.string() + " is larger than " + std::to_string(max_state_file_size) + " bytes");

    // The file may grow after fstat, so the limit is enforced again during the read and reported
    // with the same message.
    auto const text = base::read_to_end(file.get(), max_state_file_size, static_cast<std::size_t>(status.st_size));
    if (!text && text.error() == std::errc::file_too_large)
        return base::fail(path.string() + " is larger than " + std::to_string(max_state_file_size) + " bytes");
    if (!text)
        return std::unexpected(system_failure("cannot read", path, text.error().value()));
    return parse_state_file(*text);
}

base::Result<> write_state_file(std::filesystem::path const& path, std::string_view content)
{
    // A bare file name has no parent: no folder is created and error stays clear. Folders that
    // already exist are not an error, so this can run before every write.
    auto folder = path.parent_path();
    std::error_code error;
    // Permissions 0777 before the process's file-creation mask.
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    if (error)
        return base::fail("cannot create " + folder.string() + ": " + error.message());
    return base::replace_file(path, content, 0666);
}

}
