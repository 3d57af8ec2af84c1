// Names of downloads in the user's download folder: never a folder of the
// server's choosing, never a hidden file, never an existing file; and the
// folder is never the home folder itself.
#include "download_names.h"

#include <optional>
#include <set>

#include <gtest/gtest.h>
#include <unistd.h>

#include "../../support/temporary_directory.h"

namespace {

TEST(DownloadNames, KeepOnlyTheLastPartOfTheSuggestedName)
{
    struct Case {
        std::string_view suggested;
        std::string name;
    };
    Case const cases[] = {
        { "report.pdf", "report.pdf" },
        { "../../.bashrc", "bashrc" },
        { "/etc/passwd", "passwd" },
        { "a\\b\\c.txt", "c.txt" },
        { "folder/", "download" },
        { "", "download" },
        { ".", "download" },
        { "..", "download" },
        { std::string_view("a\0b", 3), "ab" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(shell::safe_download_name(c.suggested), c.name) << testing::PrintToString(std::string(c.suggested));
}

// The server picks the name: nothing of it may name a folder, a hidden file,
// or reach a terminal that lists the folder.
TEST(DownloadNames, HostileNamesBecomeOneHarmlessName)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view suggested;
        std::string name;
    };
    Case const cases[] = {
        // Leading dots: no hidden files, no "." or "..".
        { ".bash_profile", "bash_profile" },
        { "...profile", "profile" },
        { "..\\..\\.ssh\\authorized_keys", "authorized_keys" },
        { "a/.b", "b" },
        { "...", "download" },
        { "./", "download" },
        // Control characters go, also where they hide a leading dot.
        { "\x01.bashrc", "bashrc" },
        { ".\n.bashrc", "bashrc" },
        { "report\n[shell] download saved: x.pdf", "report[shell] download saved: x.pdf" },
        { "\x1b[2J\x1b]0;owned\x07.pdf", "[2J]0;owned.pdf" },
        { "a\rb\tc\x7f"
          "d",
            "abcd" },
        { "a\xc2\x9b"
          "31m\xc2\x85.txt",
            "a31m.txt" },
        { "\0.profile"sv, "profile" },
        { "\r\n\t", "download" },
        // Format characters change how a name shows, not what it is: bidi
        // controls ("photo<RLO>gpj.exe" would show as "photoexe.jpg"),
        // zero-width characters, also where they hide a leading dot.
        { "photo\u202Egpj.exe", "photogpj.exe" },
        { "\u202Ereport.pdf\u202C", "report.pdf" },
        { "\u2066evil\u2069\u202Dx\u200Fy\u061C.pdf", "evilxy.pdf" },
        { "a\u200Bb\u200Cc\u200Dd\u2060e\uFEFF.txt", "abcde.txt" },
        { "\u200B.bashrc", "bashrc" },
        { ".\uFEFF.profile", "profile" },
        { "\u202E\u200B", "download" },
        // Text that only looks odd stays: dots inside, spaces, non-ASCII letters.
        { "archive.tar.gz", "archive.tar.gz" },
        { "notes.", "notes." },
        { " .hidden?", " .hidden?" },
        { "caf\xc3\xa9 \xc2\xa0r\xc3\xa9sum\xc3\xa9.pdf", "caf\xc3\xa9 \xc2\xa0r\xc3\xa9sum\xc3\xa9.pdf" },
        { "cafe\u0301 \u05E9\u05DC\u05D5\u05DD.txt", "cafe\u0301 \u05E9\u05DC\u05D5\u05DD.txt" },
        { "\xff\xfe.txt", "\xff\xfe.txt" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(shell::safe_download_name(c.suggested), c.name) << testing::PrintToString(std::string(c.suggested));
}

// XDG's download folder, unless it is the home folder itself (a user who
// deleted "Downloads" has user-dirs.dirs point at $HOME), or neither inside
// it nor a folder of the user's own.
TEST(DownloadNames, TheFolderIsNeverTheHomeFolder)
{
    TemporaryDirectory root;
    auto const home = root.path() / "home";
    std::filesystem::create_directories(home / "sub");
    std::filesystem::create_directories(root.path() / "elsewhere");
    std::filesystem::create_directory_symlink(home, root.path() / "home-link");
    std::filesystem::create_directory_symlink("/", home / "to-the-root");
    // Another user's folder: the test runs as root, which may give it away.
    auto const others = root.path() / "others";
    std::filesystem::create_directories(others);
    ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0) << "the test gives a folder to another user; run it as root";
    std::filesystem::create_directory_symlink(others, home / "to-others");
    auto const fallback = home / "Downloads";
    struct Case {
        char const* name;
        std::optional<std::string> xdg;  // nothing: unset
        std::filesystem::path folder;
    };
    Case const cases[] = {
        { "unset", std::nullopt, fallback },
        { "empty", "", fallback },
        { "relative", "Fetched", fallback },
        { "the home folder", home.string(), fallback },
        { "with a slash", home.string() + "/", fallback },
        { "with a dot", home.string() + "/.", fallback },
        { "through a folder and back", home.string() + "/sub/..", fallback },
        { "through a link", (root.path() / "home-link").string(), fallback },
        { "a folder in home", (home / "sub").string(), home / "sub" },
        { "a missing folder in home", (home / "Fetched").string(), home / "Fetched" },
        { "a folder of the user's elsewhere", (root.path() / "elsewhere").string(), root.path() / "elsewhere" },
        { "the root folder", "/", fallback },
        { "the root folder with a dot", "/.", fallback },
        { "the home folder's parent", root.path().string(), fallback },
        { "the home folder's parent, through the home folder", (home / "..").string(), fallback },
        { "a link in home to the root folder", (home / "to-the-root").string(), fallback },
        { "a missing folder elsewhere", (root.path() / "missing").string(), fallback },
        { "another user's folder", others.string(), fallback },
        { "a link in home to another user's folder", (home / "to-others").string(), fallback },
    };
    for (auto const& c : cases)
        EXPECT_EQ(shell::download_folder(c.xdg ? c.xdg->c_str() : nullptr, home), c.folder) << c.name;
}

TEST(DownloadNames, NeverTakeAnExistingName)
{
    struct Case {
        std::string_view name;
        std::set<std::string> taken;
        std::string chosen;
    };
    Case const cases[] = {
        { "report.pdf", {}, "report.pdf" },
        { "report.pdf", { "report.pdf" }, "report (1).pdf" },
        { "report.pdf", { "report.pdf", "report (1).pdf", "report (2).pdf" }, "report (3).pdf" },
        { "archive.tar.gz", { "archive.tar.gz" }, "archive.tar (1).gz" },
        { "README", { "README" }, "README (1)" },
        { ".bashrc", { ".bashrc" }, ".bashrc (1)" },
    };
    for (auto const& c : cases) {
        auto path = shell::unique_download_path("/downloads", c.name,
            [&](std::filesystem::path const& candidate) { return c.taken.contains(candidate.filename().string()); });
        EXPECT_EQ(path, std::filesystem::path("/downloads") / c.chosen) << c.name;
    }
}

}
