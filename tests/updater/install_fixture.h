// The application folder the installation tests replace: a 1.0.0 folder in a
// temporary tree, a folder beside it that nothing may touch, and TMPDIR of
// the test's own.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <sys/types.h>

#include <https_test_server.h>
#include <updater/app_folder.h>
#include <updater/install.h>
#include <updater/platform_profile.h>

#include "package_test_support.h"

namespace updater::testing {

namespace fs = std::filesystem;

// The unprivileged user the root installer's tests run as.
inline constexpr uid_t nobody = 65534;

// Sets TMPDIR for the test's lifetime.
class TemporaryFolderSetting {
public:
    explicit TemporaryFolderSetting(fs::path const& folder)
    {
        if (char const* value = std::getenv("TMPDIR"))
            previous_ = value;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderSetting()
    {
        if (previous_)
            setenv("TMPDIR", previous_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> previous_;
};

inline std::vector<std::string> folder_listing(fs::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).native());
    std::sort(names.begin(), names.end());
    return names;
}

// A marked application folder holding `version`, as a release folder is laid out.
inline void make_marked_folder(fs::path const& folder, std::string const& version)
{
    fs::create_directories(folder);
    write_file(folder / std::string(app_folder_marker), "tandrel-desktop " + version + "\n");
    write_file(folder / "tandrel-desktop", "binary " + version);
    write_file(folder / "VERSION", version);
    write_file(folder / ("only-in-" + version), "");
}

// The test build of the root installer, put where a release folder has its
// own: <folder>/libexec/tandrel-desktop-install, root's like the folder.
inline fs::path put_install_helper(fs::path const& folder)
{
    auto const helper = install_helper_for(folder);
    fs::create_directories(helper.parent_path());
    fs::permissions(helper.parent_path(), fs::perms(0755));
    fs::copy_file(TANDREL_TEST_INSTALL_HELPER, helper, fs::copy_options::overwrite_existing);
    fs::permissions(helper, fs::perms(0755));
    return helper;
}

inline std::error_code real_rename(fs::path const& from, fs::path const& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0 ? std::error_code {}
                                                      : std::error_code(errno, std::system_category());
}

inline std::vector<PackageEntry> release(std::string const& top, std::string const& version)
{
    return {
        folder_entry(top + "/"),
        file_entry(top + "/" + std::string(app_folder_marker), "tandrel-desktop " + version + "\n"),
        file_entry(top + "/tandrel-desktop", "binary " + version, 0755),
        file_entry(top + "/VERSION", version),
    };
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::permissions(root.path(), fs::perms(0755));
        temp = root.path() / "tmp";
        outside = root.path() / "outside";
        bundle = root.path() / "apps" / "tandrel-desktop-1.0.0";
        for (auto const& folder : { temp, outside })
            fs::create_directories(folder);
        make_marked_folder(bundle, "1.0.0");
        write_file(outside / "bait", "keep me");
        old_bundle = folder_listing(bundle);
        old_outside = folder_listing(outside);
    }

    // What lies beside the application folder, but for the folder and its
    // lock files (the application's and the root installer's).
    std::vector<std::string> beside_the_folder() const
    {
        std::vector<std::string> names;
        for (auto const& entry : fs::directory_iterator(bundle.parent_path())) {
            auto const name = entry.path().filename().native();
            if (entry.path() != bundle && entry.path() != lock_file_for(bundle) && name != root_lock_name_for(bundle))
                names.push_back(name);
        }
        return names;
    }

    // The old bundle, everything outside staging, and no temporary folders left.
    void expect_nothing_changed()
    {
        EXPECT_EQ(folder_listing(bundle), old_bundle);
        EXPECT_EQ(read_file(bundle / "VERSION"), "1.0.0");
        EXPECT_EQ(folder_listing(outside), old_outside);
        EXPECT_EQ(read_file(outside / "bait"), "keep me");
        EXPECT_EQ(temp_listing(), std::vector<std::string> {});
        EXPECT_EQ(beside_the_folder(), std::vector<std::string> {});
    }

    // The temporary folder: the lock file of a folder nobody may write beside
    // is never made there.
    std::vector<std::string> temp_listing() const { return folder_listing(temp); }

    TemporaryDirectory root;
    TemporaryFolderSetting temp_setting { root.path() / "tmp" };
    fs::path temp, outside, bundle;
    std::vector<std::string> old_bundle, old_outside;
};

}
