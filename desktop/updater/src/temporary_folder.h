// Folders made for one installation and deleted when it ends.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include <base/result.h>

namespace updater {

// Deleted with everything in it when the installation ends, unless kept.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::filesystem::path path)
        : path_(std::move(path))
    {
    }
    TemporaryFolder(TemporaryFolder&& other) noexcept
        : path_(std::exchange(other.path_, {}))
    {
    }
    TemporaryFolder& operator=(TemporaryFolder&&) = delete;
    ~TemporaryFolder()
    {
        if (path_.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    std::filesystem::path const& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    std::filesystem::path path_;
};

// `prefix` followed by six random letters and digits, inside `parent`, with
// the bits of an application folder (0777 less the file-creation mask).
base::Expected<TemporaryFolder, std::error_code> make_temporary_folder(
    std::filesystem::path const& parent, std::string_view prefix);

// The system's temporary folder (TMPDIR, else /tmp).
std::filesystem::path system_temp_folder();

}
