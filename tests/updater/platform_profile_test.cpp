// Manifest names, install locations and the privileged move command.

#include <updater/platform_profile.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include <https_test_server.h>

#include "package_test_support.h"

namespace updater::testing {
namespace {

// Pins down the strings and paths an update depends on: the manifest keys in the order they are
// tried, the folder an executable belongs to, and the commands that replace that folder with
// raised rights. Quoting is the recurring concern. A path in a shell command is quoted for the
// shell, and the whole command is then escaped again for AppleScript, while pkexec gets separate
// arguments that must stay unquoted. Expected values are mostly exact text; the
// replaceable-location test works on real temporary folders, and the last test has a shell run the
// move command.
TEST(PlatformProfileTest, CandidateKeysTryThePackageKindFirst)
{
    EXPECT_EQ(
        platform_candidates(macos_profile()), (std::vector<std::string> { "darwin-x86_64-app", "darwin-x86_64" }));
    EXPECT_EQ(platform_candidates(linux_profile()), (std::vector<std::string> { "linux-x86_64-app", "linux-x86_64" }));
#if defined(__x86_64__) && defined(__linux__)
    // The current profile depends on the machine the test is built for, so these values hold only
    // under the condition above.
    EXPECT_EQ(current_profile().os_name, "linux");
    EXPECT_EQ(require_build_arch_name().value(), "x86_64");
#endif
}

TEST(PlatformProfileTest, InstallLocationIsTheBundleOrTheExecutablesFolder)
{
    struct Case {
        char const* executable;
        char const* location;  // nullptr: no location
    };
    // The executable's folder is the answer unless it contains "Contents/MacOS", in which case two
    // levels are dropped: /Applications/Tandrel.app/Contents/MacOS gives
    // /Applications/Tandrel.app. Relative paths are refused, even one with the bundle's layout,
    // and so is "/", which names no executable.
    Case const cases[] = {
        { "/Applications/Tandrel.app/Contents/MacOS/tandrel-desktop", "/Applications/Tandrel.app" },
        { "/Users/ann/Apps/My Tandrel.app/Contents/MacOS/tandrel-desktop", "/Users/ann/Apps/My Tandrel.app" },
        { "/opt/tandrel-desktop-1.0.0/tandrel-desktop", "/opt/tandrel-desktop-1.0.0" },
        { "/usr/bin/tandrel-desktop", "/usr/bin" },
        { "/tandrel-desktop", "/" },
        // "Contents/MacOS" anywhere in the folder's path sends it two levels up.
        { "/x/Contents/MacOS/extra/tandrel-desktop", "/x/Contents" },
        { "/Contents/MacOS/tandrel-desktop", "/" },
        { "/", nullptr },
        { "tandrel-desktop", nullptr },
        { "Contents/MacOS/tandrel-desktop", nullptr },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.executable);
        auto location = locate_install_location(test.executable);
        // A case without a location must fail with the fixed message; the continue keeps the
        // checks below from reading a location that does not exist.
        if (!test.location) {
            ASSERT_FALSE(location);
            EXPECT_EQ(location.error().text, "Failed to determine updater package extract path.");
            continue;
        }
        ASSERT_TRUE(location) << location.error().text;
        EXPECT_EQ(location->native(), test.location);
    }
}

TEST(PlatformProfileTest, OnlyAnApplicationFolderMayBeReplaced)
{
    TemporaryDirectory home;
    auto const app = home.path() / "tandrel-desktop-1.0.0";
    std::filesystem::create_directory(app);
    write_file(app / "tandrel-desktop", "binary");
    // The executable alone does not make a folder replaceable. The marker file does, and it may be
    // empty, since the same folder passes once it is written.
    EXPECT_FALSE(check_replaceable_location(app)) << "no marker yet";
    write_file(app / std::string(app_folder_marker), "");
    EXPECT_TRUE(check_replaceable_location(app));

    // getenv gives null when HOME is not set, and a path must not be built from null, hence the
    // fallback in the list below.
    char const* user_home = std::getenv("HOME");
    // The temporary folder is refused although it contains a replaceable one: the marker counts
    // only for the folder that directly holds it. The others are the root, a system folder, a
    // regular file, a missing path and the user's home.
    for (std::filesystem::path refused :
        { std::filesystem::path("/"), std::filesystem::path("/usr/bin"), home.path(), app / "tandrel-desktop",
            home.path() / "missing", std::filesystem::path(user_home ? user_home : "/root") }) {
        SCOPED_TRACE(refused);
        auto result = check_replaceable_location(refused);
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().text.find(refused.native()), std::string::npos) << result.error().text;
    }
}

TEST(PlatformProfileTest, QuotingKeepsEveryPathOneWord)
{
    EXPECT_EQ(shell_single_quote("/Applications/Tandrel.app"), "'/Applications/Tandrel.app'");
    // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
    // quote added and the word opened again.
    EXPECT_EQ(shell_single_quote("/Users/o'neil/T.app"), R"('/Users/o'\''neil/T.app')");
    // The old folder has to go first, because mv would put the staging folder inside an existing
    // one. With && nothing is moved unless the removal succeeded.
    EXPECT_EQ(privileged_move_command("/A/T.app", "/tmp/s"), "rm -rf '/A/T.app' && mv -f '/tmp/s' '/A/T.app'");

    // AppleScript string literal: backslashes and double quotes escaped, after the shell quoting.
    EXPECT_EQ(applescript_admin_statement(privileged_move_command("/A/it's \"new\".app", "/tmp/s")),
        R"(do shell script "rm -rf '/A/it'\\''s \"new\".app' && mv -f '/tmp/s' '/A/it'\\''s \"new\".app'" with administrator privileges)");
}

// pkexec by its absolute path, never looked up on PATH, and the root installer
// with the folder and the signature text exactly as they are.
TEST(PlatformProfileTest, PkexecRunsTheRootInstallerWithTheFolderAndSignatureAsTheyAre)
{
    // Each element reaches the program as one argument with no shell in between, so the space, the
    // quote and $(x) need no quoting; added quotes would become part of the path.
    EXPECT_EQ(
        pkexec_arguments("/opt/it's $(x) t/libexec/tandrel-desktop-install", "/opt/it's $(x) t", "dW50cnVzdGVk+/=="),
        (std::vector<std::string> { "/usr/bin/pkexec", "/opt/it's $(x) t/libexec/tandrel-desktop-install",
            "/opt/it's $(x) t", "dW50cnVzdGVk+/==" }));
}

// A root installer belongs to the folder whose libexec/ holds it, and to no
// other: the release folder's is its own; one installed under a prefix
// (cmake --install) or anywhere else belongs to none.
TEST(PlatformProfileTest, TheRootInstallerBelongsToTheFolderWhoseLibexecHoldsIt)
{
    // The way from folder to installer; the cases below check the way back.
    EXPECT_EQ(
        install_helper_for("/opt/tandrel-desktop-1.0.0"), "/opt/tandrel-desktop-1.0.0/libexec/tandrel-desktop-install");
    struct Case {
        char const* executable;
        std::optional<std::filesystem::path> folder;
    };
    // Both the file name and its direct parent, libexec, must match. A libexec one level further
    // up does not count, and neither does /libexec, whose folder would be "/".
    Case const cases[] = {
        { "/opt/tandrel-desktop-1.0.0/libexec/tandrel-desktop-install", "/opt/tandrel-desktop-1.0.0" },
        { "/usr/local/libexec/tandrel-desktop/tandrel-desktop-install", std::nullopt },
        { "/opt/tandrel-desktop-1.0.0/libexec/another-program", std::nullopt },
        { "/opt/tandrel-desktop-1.0.0/tandrel-desktop-install", std::nullopt },
        { "/libexec/tandrel-desktop-install", std::nullopt },
    };
    for (auto const& test : cases)
        EXPECT_EQ(install_location_of_helper(test.executable), test.folder) << test.executable;
}

// The command is run by a real shell: whatever the folder names hold, it
// replaces exactly the install location.
TEST(PlatformProfileTest, PrivilegedMoveCommandReplacesAwkwardlyNamedFolders)
{
    TemporaryDirectory root;
    // Unquoted, these names would split into words or commands, run touch, or, for "*", match the
    // neighbour as well.
    for (std::string name :
        { "plain", "it's", "say \"hi\"", "back\\slash", "$(touch pwned)", "`touch pwned`", "a b;c&&d", "*" }) {
        SCOPED_TRACE(name);
        auto const parent = root.path() / "apps";
        std::filesystem::create_directories(parent);
        auto const location = parent / name;
        auto const staging = root.path() / ("staging " + name);
        std::filesystem::create_directories(location);
        write_file(location / "old", "");
        std::filesystem::create_directories(staging);
        write_file(staging / "new", "");
        write_file(parent / "neighbour", "");

        auto const command = privileged_move_command(location, staging);
        // std::system already starts a shell, so the command is quoted once more to reach the
        // inner sh as one word. The cd makes a touch that did run leave its file where the check
        // below looks.
        ASSERT_TRUE(run_quietly("cd " + shell_quote(root.path().native()) + " && sh -c " + shell_quote(command)))
            << command;
        // Had the old folder survived, mv would have put the staging folder inside it, and "new"
        // would lie one level deeper.
        EXPECT_TRUE(std::filesystem::exists(location / "new"));
        EXPECT_FALSE(std::filesystem::exists(location / "old"));
        EXPECT_FALSE(std::filesystem::exists(staging));
        EXPECT_TRUE(std::filesystem::exists(parent / "neighbour"));
        EXPECT_FALSE(std::filesystem::exists(root.path() / "pwned"));
        // Clears the target and the neighbour, so the next name starts from an empty parent.
        std::filesystem::remove_all(parent);
    }
}

}
}
