/*
 * Tests replacing a file as a whole through a temporary file beside it, on real files in a fresh
 * folder per test. The tests plant files, links or folders under the temporary name, or look for
 * leftovers there, and read the target back to see whether the old or the new content won.
 */
#include <base/replace_file.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../support/scoped_umask.h"
#include "../support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as empty text, the same as an empty file.
std::string read(fs::path const& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Appends to the name itself, so "state.json" becomes "state.json.tmp". It must match the name
// replace_file() uses, or the checks for leftovers would look in the wrong place.
fs::path temporary_of(fs::path path) { return path += ".tmp"; }

TEST(ReplaceFile, WritesANewFileAndReplacesAnOldOneWhole)
{
    TemporaryDirectory folder;
    auto const file = folder.path() / "state.json";
    // The first content is 5002 bytes and the second 2, so writing over the old file without
    // cutting it would leave a long tail.
    ASSERT_TRUE(base::replace_file(file, std::string(5000, ' ') + "{}", 0600));
    ASSERT_TRUE(base::replace_file(file, "{}", 0600));
    EXPECT_EQ(read(file), "{}");
    EXPECT_FALSE(fs::exists(temporary_of(file)));
}

TEST(ReplaceFile, TheModeIsTakenBeforeTheFileCreationMask)
{
    ScopedUmask mask(022);
    TemporaryDirectory folder;
    // With the mask 022 the modes 0600 and 0644 come out unchanged and 0666 becomes 0644, so only
    // the last one shows the mask at work.
    for (mode_t mode : { 0600, 0644, 0666 }) {
        SCOPED_TRACE(mode);
        auto const file = folder.path() / ("file-" + std::to_string(mode));
        ASSERT_TRUE(base::replace_file(file, "x", mode));
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, mode & ~mode_t(022));
    }
}

// What a crash left behind is replaced, and never followed through a link.
TEST(ReplaceFile, ALeftoverTemporaryFileOrLinkIsReplaced)
{
    TemporaryDirectory folder;
    auto const file = folder.path() / "state.json";
    auto const elsewhere = folder.path() / "elsewhere";
    std::ofstream(temporary_of(file)) << "half a save";
    ASSERT_TRUE(base::replace_file(file, "one", 0600));
    EXPECT_EQ(read(file), "one");

    std::ofstream(elsewhere) << "untouched";
    // Writing through this link would overwrite "elsewhere", which is why its content is read back
    // below.
    fs::create_symlink(elsewhere, temporary_of(file));
    ASSERT_TRUE(base::replace_file(file, "two", 0600));
    EXPECT_EQ(read(file), "two");
    EXPECT_EQ(read(elsewhere), "untouched");
    EXPECT_FALSE(fs::is_symlink(file));
}

TEST(ReplaceFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    TemporaryDirectory folder;
    auto const file = folder.path() / "state.json";
    std::ofstream(file) << "old";

    // The temporary name is taken by a folder: nothing can be written.
    fs::create_directory(temporary_of(file));
    auto blocked = base::replace_file(file, "new", 0600);
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().message.find(temporary_of(file).string()), std::string::npos) << blocked.error().message;
    EXPECT_EQ(read(file), "old");
    // Has to go before the next case, which would otherwise fail at the temporary name again and
    // never reach the rename.
    fs::remove(temporary_of(file));

    // The file is a folder: the rename fails, and the temporary file goes.
    fs::remove(file);
    fs::create_directory(file);
    auto replaced = base::replace_file(file, "new", 0600);
    ASSERT_FALSE(replaced);
    // A search from position 0 that must match there, so this tests the beginning of the message
    // and leaves the system's reason after it open.
    EXPECT_EQ(replaced.error().message.rfind("cannot replace " + file.string() + ": ", 0), 0u)
        << replaced.error().message;
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_FALSE(fs::exists(temporary_of(file)));

    // A folder that does not exist.
    EXPECT_FALSE(base::replace_file(folder.path() / "missing" / "state.json", "new", 0600));
}

}
