/*
 * Checks how the user's folders follow from environment variables. Each test sets variables
 * through ScopedEnv and then asks for the folder, so the functions must read the environment on
 * every call and not remember an earlier answer. The config, data and cache folders fall back to a
 * place under HOME and the temporary folder to /tmp, while the runtime and home folders have no
 * fallback.
 */
#include <base/user_folders.h>

#include <gtest/gtest.h>

#include "../support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

using Folder = base::Result<fs::path> (*)();

// A variable that is unset, empty or relative is ignored: the folder under
// $HOME applies, and without an absolute $HOME there is none.
TEST(UserFolders, EachVariableOrItsDefaultUnderHome)
{
    struct Case {
        char const* variable;
        Folder folder;
        char const* under_home;
    };
    Case const cases[] = {
        { "XDG_CONFIG_HOME", base::user_config_dir, ".config" },
        { "XDG_DATA_HOME", base::user_data_dir, ".local/share" },
        { "XDG_CACHE_HOME", base::user_cache_dir, ".cache" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.variable);
        ScopedEnv home("HOME", "/home/u");
        {
            ScopedEnv set(test.variable, "/elsewhere/x");
            EXPECT_EQ(test.folder().value(), "/elsewhere/x");
        }
        // A null pointer stands for an unset variable. The cast is needed because a bare nullptr
        // and string literals don't deduce one common list type.
        for (char const* ignored : { static_cast<char const*>(nullptr), "", "relative/x" }) {
            ScopedEnv set(test.variable, ignored);
            EXPECT_EQ(test.folder().value(), fs::path("/home/u") / test.under_home);
        }
        for (char const* no_home : { static_cast<char const*>(nullptr), "relative" }) {
            ScopedEnv without(test.variable, nullptr);
            ScopedEnv bad_home("HOME", no_home);
            auto folder = test.folder();
            ASSERT_FALSE(folder);
            // The error must name the folder's own variable, even though the bad HOME is what left
            // it without a default.
            EXPECT_NE(folder.error().message.find(test.variable), std::string::npos) << folder.error().message;
        }
    }
}

TEST(UserFolders, TheRuntimeFolderHasNoStandIn)
{
    // HOME is valid throughout, so the failures below show that it is not used as a fallback here.
    ScopedEnv home("HOME", "/home/u");
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
        EXPECT_EQ(base::user_runtime_dir().value(), "/run/user/1000");
    }
    for (char const* ignored : { static_cast<char const*>(nullptr), "", "run/user/1000" }) {
        ScopedEnv runtime("XDG_RUNTIME_DIR", ignored);
        EXPECT_FALSE(base::user_runtime_dir());
    }
}

TEST(UserFolders, HomeAndTemporaryFolders)
{
    {
        ScopedEnv home("HOME", "/home/u");
        EXPECT_EQ(base::user_home_dir().value(), "/home/u");
    }
    {
        ScopedEnv home("HOME", "home/u");
        EXPECT_FALSE(base::user_home_dir());
    }
    {
        ScopedEnv temporary("TMPDIR", "/var/tmp/u");
        // Compared directly, without value(): there is always a temporary folder to return.
        EXPECT_EQ(base::temp_dir(), "/var/tmp/u");
    }
    for (char const* ignored : { static_cast<char const*>(nullptr), "", "tmp" }) {
        ScopedEnv temporary("TMPDIR", ignored);
        EXPECT_EQ(base::temp_dir(), "/tmp");
    }
}

TEST(UserFolders, AnIdentifierNamesOneFolder)
{
    EXPECT_EQ(base::app_dir_name("com.tandrel.desktop").value(), "com.tandrel.desktop");
    // None of these would add exactly one folder when joined to a parent: "" and "." stay in it,
    // ".." leaves it, "a/b" goes two levels down and an absolute path replaces the parent
    // altogether.
    for (char const* bad : { "", ".", "..", "a/b", "/abs" }) {
        SCOPED_TRACE(bad);
        auto name = base::app_dir_name(bad);
        ASSERT_FALSE(name);
        EXPECT_NE(name.error().message.find("cannot name a folder"), std::string::npos);
    }
}

}
