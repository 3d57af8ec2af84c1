// A folder under the system's temporary directory, removed with everything in it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, which
        // afterwards holds the real folder name.
        auto pattern = (std::filesystem::temp_directory_path() / "tandrel-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("cannot create a temporary directory");
            std::abort();
        }
        path_ = pattern;
    }
    ~TemporaryDirectory()
    {
        // With an error code, a failed removal is ignored rather than thrown out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    TemporaryDirectory(TemporaryDirectory const&) = delete;
    TemporaryDirectory& operator=(TemporaryDirectory const&) = delete;
    std::filesystem::path const& path() const { return path_; }

private:
    std::filesystem::path path_;
};
