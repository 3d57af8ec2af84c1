// Reserving a download's file: created new in the folder, never through a link
// or over a file that is there, never executable; and removed again only while
// it holds nothing.
#include "download_reservation.h"

#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../../support/scoped_umask.h"
#include "../../support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparing with a text that is not
// empty also fails when the file is gone.
std::string read_file(fs::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// lstat looks at the entry itself, not at what a link points to. The mask drops the file type and
// keeps the permission, set-ID and sticky bits; if lstat fails, the test is marked failed and the
// result is 0.
unsigned mode_of(fs::path const& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(DownloadReservation, CreatesANewFileAndPassesOverWhatIsThere)
{
    ScopedUmask umask(0);  // the modes below are ours, not the umask's
    TemporaryDirectory root;
    auto const folder = root.path() / "Downloads";
    fs::create_directories(folder);
    std::ofstream(folder / "notes.txt") << "the user's own";
    std::ofstream(root.path() / "target.txt") << "outside";
    fs::create_symlink(root.path() / "target.txt", folder / "linked.txt");
    // A check that follows links would call this name free, and creating through the link would
    // make missing.txt outside the folder. The last check of the test looks for that file.
    fs::create_symlink(root.path() / "missing.txt", folder / "dangling.txt");
    fs::create_directory(folder / "folder.txt");

    struct Case {
        char const* name;
        char const* created;
    };
    // The cases share one folder and their order matters: the second report.pdf gets its number
    // because the first one's file is still there. The number goes before the extension.
    Case const cases[] = {
        { "report.pdf", "report.pdf" }, { "notes.txt", "notes (1).txt" }, { "linked.txt", "linked (1).txt" },
        { "dangling.txt", "dangling (1).txt" }, { "folder.txt", "folder (1).txt" },
        { "report.pdf", "report (1).pdf" },  // the first one's reservation holds
    };
    for (auto const& c : cases) {
        auto reserved = shell::reserve_download_file(folder, c.name);
        ASSERT_TRUE(reserved) << c.name << ": " << reserved.error().message;
        EXPECT_EQ(*reserved, folder / c.created) << c.name;
        // symlink_status does not follow links, so a link at the returned path would fail here
        // even if it led to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(*reserved))) << c.name;
        EXPECT_EQ(fs::file_size(*reserved), 0u) << c.name;
        EXPECT_EQ(mode_of(*reserved), 0644u) << c.name;
    }
    // Passing over a name must leave its owner untouched, both in the folder and behind the link.
    EXPECT_EQ(read_file(folder / "notes.txt"), "the user's own");
    EXPECT_EQ(read_file(root.path() / "target.txt"), "outside");
    EXPECT_FALSE(fs::exists(fs::symlink_status(root.path() / "missing.txt")));
}

TEST(DownloadReservation, MakesAMissingFolderPrivate)
{
    // This umask takes nothing from 0700 or 0644, but would turn a folder made with 0777 into
    // 0755, which the mode check below would catch.
    ScopedUmask umask(022);
    TemporaryDirectory root;
    struct Case {
        fs::path folder;
    };
    // In the second case two parents are missing as well; the mode is checked for the last folder
    // alone.
    Case const cases[] = {
        { root.path() / "Downloads" },
        { root.path() / "deeper" / "still" / "Downloads" },
    };
    for (auto const& c : cases) {
        auto reserved = shell::reserve_download_file(c.folder, "a.txt");
        ASSERT_TRUE(reserved) << c.folder << ": " << reserved.error().message;
        EXPECT_EQ(*reserved, c.folder / "a.txt");
        EXPECT_EQ(mode_of(c.folder), 0700u) << c.folder;
        EXPECT_EQ(mode_of(*reserved), 0644u) << c.folder;
    }
}

TEST(DownloadReservation, FailsWhereNoFileCanBeMade)
{
    TemporaryDirectory root;
    std::ofstream(root.path() / "a-file") << "x";
    struct Case {
        fs::path folder;
        char const* message;
    };
    // The same regular file blocks in two ways: as the folder itself it exists but cannot be
    // opened as one, and as a parent it keeps the folder from being created.
    Case const cases[] = {
        { root.path() / "a-file", "cannot open the download folder" },
        { root.path() / "a-file" / "Downloads", "cannot create the download folder" },
    };
    for (auto const& c : cases) {
        auto reserved = shell::reserve_download_file(c.folder, "a.txt");
        ASSERT_FALSE(reserved) << c.folder;
        // The message is the step that failed, the folder and a colon; the reason that follows is
        // not compared.
        EXPECT_TRUE(reserved.error().message.starts_with(std::string(c.message) + " " + c.folder.string() + ": "))
            << reserved.error().message;
    }
    // The folder is usable here, but 300 bytes exceed the 255 that common Linux file systems allow
    // for a name, so it is creating the file that fails.
    auto too_long = shell::reserve_download_file(root.path(), std::string(300, 'a'));
    ASSERT_FALSE(too_long);
    EXPECT_TRUE(too_long.error().message.starts_with("cannot create ")) << too_long.error().message;
}

TEST(DownloadReservation, IsRemovedOnlyWhileItIsEmpty)
{
    TemporaryDirectory root;
    struct Case {
        char const* name;
        std::function<void(fs::path const&)> change;  // what happens to the file before it is removed
        bool removed;
    };
    // What counts is what stands at the path at removal time: an empty regular file goes, even if
    // it is not the one reserved, while data, a link or a folder stays.
    Case const cases[] = {
        { "untouched", [](fs::path const&) {}, true },
        { "swapped for another empty file",
            [&](fs::path const& path) {
                // The temporary stream closes at the end of the statement, so the file is complete
                // before the rename puts it over the reserved one.
                std::ofstream(root.path() / "other");
                fs::rename(root.path() / "other", path);
            },
            true },
        { "written into", [](fs::path const& path) { std::ofstream(path, std::ios::app) << "data"; }, false },
        { "replaced by a whole file",
            [&](fs::path const& path) {
                std::ofstream(root.path() / "other") << "the download";
                fs::rename(root.path() / "other", path);
            },
            false },
        { "replaced by a link",
            [&](fs::path const& path) {
                // The path must be free before a link can be made there. The link leads to an
                // empty file, so a check that followed it would wrongly find something to remove.
                fs::remove(path);
                std::ofstream(root.path() / "empty");
                fs::create_symlink(root.path() / "empty", path);
            },
            false },
        { "replaced by a folder",
            [](fs::path const& path) {
                // The new folder is empty, and a plain fs::remove would delete it, so this case
                // needs the kind of the entry to be checked.
                fs::remove(path);
                fs::create_directory(path);
            },
            false },
    };
    for (auto const& c : cases) {
        auto reserved = shell::reserve_download_file(root.path(), "file");
        ASSERT_TRUE(reserved) << reserved.error().message;
        c.change(*reserved);
        shell::remove_reserved_file(*reserved);
        // Looking at the entry itself counts a link as present whatever it points to.
        EXPECT_EQ(fs::exists(fs::symlink_status(*reserved)), !c.removed) << c.name;
        // Frees the name for the next case, which reserves "file" again. For a link this removes
        // the link and not its target, and it does nothing if the file is already gone.
        fs::remove(*reserved);
    }
}

}
