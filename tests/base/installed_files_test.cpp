/*
 * Checks how the program finds its own executable and the files that belong to it. The first test
 * compares the reported path with the one Linux gives under /proc; the others hand
 * find_beside_executable() made-up executable paths, candidates relative to the executable's
 * folder and a check that accepts or refuses each one. The executables named there are never
 * created, as only the folders around them matter.
 */
#include <base/installed_files.h>

#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "../support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

TEST(InstalledFiles, TheRunningExecutableIsThisTestProgram)
{
    auto executable = base::running_executable();
    ASSERT_TRUE(executable) << executable.error().message();
    EXPECT_TRUE(executable->is_absolute());
    // Tied to the file name of the test program: renaming that program breaks this line.
    EXPECT_EQ(executable->filename(), "base_tests");
    EXPECT_TRUE(fs::equivalent(*executable, "/proc/self/exe"));
}

// A release folder keeps its files beside the executable, an installed prefix
// beside <prefix>/bin; the first candidate that fits wins.
TEST(InstalledFiles, TheFirstCandidateThatFitsIsFoundAndComesOutNormal)
{
    TemporaryDirectory root;
    fs::create_directories(root.path() / "release" / "share");
    fs::create_directories(root.path() / "prefix" / "bin");
    fs::create_directories(root.path() / "prefix" / "share");
    // Both candidates exist in this layout, so only their order decides the result.
    fs::create_directories(root.path() / "both" / "bin" / "share");
    fs::create_directories(root.path() / "both" / "share");
    fs::create_directories(root.path() / "none" / "bin");
    auto const is_folder = [](fs::path const& path) { return fs::is_directory(path); };
    struct Case {
        char const* name;
        fs::path executable;
        std::optional<fs::path> found;
    };
    Case const cases[] = {
        { "release folder", root.path() / "release" / "app", root.path() / "release" / "share" },
        { "installed prefix", root.path() / "prefix" / "bin" / "app", root.path() / "prefix" / "share" },
        { "both: beside wins", root.path() / "both" / "bin" / "app", root.path() / "both" / "bin" / "share" },
        { "neither", root.path() / "none" / "bin" / "app", std::nullopt },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // Paths compare by their text, so "prefix/bin/../share" would not equal the expected
        // "prefix/share": the result has to come out normalised.
        EXPECT_EQ(base::find_beside_executable(test.executable, { "share", "../share" }, is_folder), test.found);
    }
}

TEST(InstalledFiles, TheCandidateIsWhatTheCheckSees)
{
    std::vector<fs::path> seen;
    auto found =
        base::find_beside_executable("/opt/app/bin/app", { "lib/x", "../lib/app/x" }, [&](fs::path const& path) {
            // Refusing everything makes the search go through all candidates, which records their
            // order and shows that the ".." is resolved before the check sees the path.
            seen.push_back(path);
            return false;
        });
    EXPECT_EQ(found, std::nullopt);
    EXPECT_EQ(seen, (std::vector<fs::path> { "/opt/app/bin/lib/x", "/opt/app/lib/app/x" }));
}

}
