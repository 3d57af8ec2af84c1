// Which dropped or pasted paths reach a page: regular files only, within the
// caps, each other path skipped with one line; and the URIs a drag or the
// clipboard carries.
#include "handed_files.h"

#include <fstream>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "../../support/temporary_directory.h"

namespace {

using shell::FileCaps;
using shell::select_regular_files;

// The stream is a temporary, so it is flushed and closed when the statement ends; the caller then
// sees the full size on disk.
void write_file(std::filesystem::path const& path, std::size_t size)
{
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// Keeps the order of the selection, so comparing with a list also checks which files came first.
std::vector<std::string> names_of(shell::HandedFiles const& handed)
{
    std::vector<std::string> names;
    for (auto const& file : handed.files)
        names.push_back(file.name);
    return names;
}

TEST(HandedFiles, OnlyRegularFilesAreHandedAndEveryOtherPathIsOneLine)
{
    TemporaryDirectory folder;
    auto const& root = folder.path();
    write_file(root / "photo.png", 10);
    std::filesystem::create_directory(root / "folder");
    std::filesystem::create_symlink(root / "photo.png", root / "link to photo");
    std::filesystem::create_symlink(root / "folder", root / "link to folder");
    // The target "gone" is never created, so following this link fails just as the path "missing"
    // does, though the link itself exists.
    std::filesystem::create_symlink(root / "gone", root / "dangling");
    // Nothing ever writes to this pipe: a plain blocking open for reading would hang the test.
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    int socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    auto socket_path = (root / "socket").string();
    // Strictly less, because the copy below writes no terminating null: the zeroed address
    // supplies it and needs one byte left over.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    // Binding is what creates the socket's entry in the folder; no listen is needed for the path
    // to have that type.
    ASSERT_EQ(bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        std::filesystem::path path;
        std::string line;  // empty: handed over
    };
    // Links are judged by their target: one to a file is handed over, one to a folder is named a
    // folder. The last path is a single name of 4096 bytes, far over Linux's 255 for one name, so
    // it fails with a different error from a missing file.
    Case const cases[] = {
        { root / "photo.png", "" },
        { root / "link to photo", "" },
        { root / "folder", "it is a folder" },
        { root / "link to folder", "it is a folder" },
        { "/dev/null", "it is a device" },
        { root / "pipe", "it is a pipe" },
        { root / "socket", "it is a socket" },
        { root / "dangling", "it cannot be read: No such file or directory" },
        { root / "missing", "it cannot be read: No such file or directory" },
        { std::filesystem::path("/") / std::string(4096, 'a'), "it cannot be read: File name too long" },
    };
    for (auto const& c : cases) {
        // Each path goes in alone, so any line in the result can only be about that path.
        auto handed = select_regular_files({ c.path }, FileCaps {}, "dropped");
        if (c.line.empty()) {
            EXPECT_EQ(handed.files.size(), 1u) << c.path;
            EXPECT_EQ(handed.skipped, std::vector<std::string>()) << c.path;
        } else {
            EXPECT_EQ(handed.files.size(), 0u) << c.path;
            EXPECT_EQ(handed.skipped,
                std::vector<std::string> { "[shell] dropped file skipped: " + c.path.string() + ": " + c.line });
        }
    }
    close(socket_fd);
}

TEST(HandedFiles, AFileKeepsItsNameSizeTypeAndTime)
{
    TemporaryDirectory folder;
    // U+202E turns the direction of the text after it, so "gnp.txt" can be displayed as "txt.png".
    // The type expected below follows the real ending, and the name must come back byte for byte.
    auto path = folder.path() / "evil\x1b[31m\u202egnp.txt";
    write_file(path, 7);
    // Only the first path was written; the other two do not exist and account for the two skipped
    // lines.
    auto handed = select_regular_files(
        { path, folder.path() / "notes.txt", folder.path() / "blob.unknownextension" }, FileCaps {}, "pasted");
    ASSERT_EQ(handed.files.size(), 1u);
    auto const& file = handed.files[0];
    EXPECT_EQ(file.path, path);
    EXPECT_EQ(file.name, "evil\x1b[31m\u202egnp.txt");
    EXPECT_EQ(file.size, 7u);
    EXPECT_EQ(file.media_type, "text/plain");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // Whole seconds are compared: the division drops the milliseconds, which tv_sec does not hold.
    EXPECT_EQ(file.modified_ms / 1000, status.st_mtim.tv_sec);
    EXPECT_EQ(handed.skipped.size(), 2u);
    EXPECT_TRUE(handed.skipped[0].starts_with("[shell] pasted file skipped: "));
}

TEST(HandedFiles, MediaTypesComeFromTheNameAsInBrowsers)
{
    struct Case {
        std::string name;
        std::string type;
    };
    // The ending counts in either case, and a name with no ending or an unknown one gives an empty
    // type, not a general fallback. No files are needed, as only the name is passed.
    Case const cases[] = {
        { "a.png", "image/png" },
        { "a.PNG", "image/png" },
        { "a.jpg", "image/jpeg" },
        { "a.txt", "text/plain" },
        { "a.pdf", "application/pdf" },
        { "a", "" },
        { "a.unknownextension", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(shell::media_type_of_name(c.name), c.type) << c.name;
}

TEST(HandedFiles, TheCapsStopAtTheNumberOfFilesAndTheBytesInAll)
{
    TemporaryDirectory folder;
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 5; ++i) {
        paths.push_back(folder.path() / ("f" + std::to_string(i)));
        write_file(paths.back(), 100);
    }
    // All five files come to 500 bytes, well under 1 MiB, so only the count can stop them. The two
    // left over share one line instead of getting one each.
    auto by_count = select_regular_files(paths, FileCaps { .max_files = 3, .max_bytes = 1 << 20 }, "dropped");
    EXPECT_EQ(names_of(by_count), (std::vector<std::string> { "f0", "f1", "f2" }));
    EXPECT_EQ(by_count.skipped,
        std::vector<std::string> { "[shell] dropped files skipped: 2 more than the 3 files taken at once" });

    // 250 bytes: two files fit, the third would go over; a smaller one after it still fits.
    write_file(folder.path() / "small", 40);
    paths.push_back(folder.path() / "small");
    auto by_bytes = select_regular_files(paths, FileCaps { .max_files = 100, .max_bytes = 250 }, "dropped");
    EXPECT_EQ(names_of(by_bytes), (std::vector<std::string> { "f0", "f1", "small" }));
    // f0 and f1 make 200 bytes; f2, f3 and f4 would each bring that to 300 and get a line of their
    // own, while "small" brings it to 240.
    EXPECT_EQ(by_bytes.skipped.size(), 3u);
    // The message gives the cap in MiB, so 250 bytes appear as 0.
    EXPECT_EQ(by_bytes.skipped[0],
        "[shell] dropped file skipped: " + paths[2].string() + ": the files would be more than 0 MiB in all");
}

TEST(HandedFiles, LocalPathsOfUriLists)
{
    using Paths = std::vector<std::filesystem::path>;
    struct Case {
        std::string_view list;
        Paths paths;
    };
    // Lines may end in CRLF or a bare LF, and the last may have no ending. The leading "copy" or
    // "cut" adds no path, and a bare path without a scheme is not taken.
    Case const cases[] = {
        { "file:///tmp/a.png\r\nfile:///tmp/b%20c.txt\r\n", { "/tmp/a.png", "/tmp/b c.txt" } },
        // Comments, other schemes and remote hosts are no local files.
        { "# a comment\r\nhttps://example.com/a.png\r\nfile:///tmp/a\r\n", { "/tmp/a" } },
        { "file://otherhost/tmp/a\r\n", {} },
        { "file://localhost/tmp/a\r\n", { "/tmp/a" } },
        { "mailto:someone@example.com", {} },
        { "", {} },
        { "\r\n\r\n", {} },
        // Escapes of control characters and bytes that are not UTF-8 give the path's own bytes.
        { "file:///tmp/a%0Ab%1B%FF", { "/tmp/a\nb\x1b\xff" } },
        // The file managers' copied files.
        { "copy\nfile:///tmp/a\nfile:///tmp/b", { "/tmp/a", "/tmp/b" } },
        { "cut\nfile:///tmp/a\n", { "/tmp/a" } },
        { "copy\n", {} },
        { "/tmp/not-a-uri", {} },
    };
    // PrintToString escapes control characters, so a failing list's line endings can be seen in
    // the message.
    for (auto const& c : cases)
        EXPECT_EQ(shell::local_paths_of_uri_list(c.list), c.paths) << testing::PrintToString(std::string(c.list));
}

TEST(HandedFiles, DisplayPathsAreUtf8)
{
    // A newline is valid UTF-8 and stays. The byte ff can never occur in UTF-8, so it becomes
    // U+FFFD, encoded as ef bf bd; the result is for showing and no longer names the file.
    EXPECT_EQ(shell::display_path("/tmp/a\nb"), "/tmp/a\nb");
    EXPECT_EQ(shell::display_path("/tmp/\xff"), "/tmp/\xef\xbf\xbd");
}

}
