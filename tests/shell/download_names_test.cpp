// Names of downloads in the user's download folder: never a folder of the
// server's choosing, never an existing file.
#include <gtest/gtest.h>

#include <set>

#include "../../shell/src/download_names.h"

namespace {

// Two tables drive two separate steps. The first feeds raw suggested names to safe_download_name,
// where "folder/", "." and ".." leave no usable last part and fall back to "download". The second
// gives names to unique_download_path, with a set in memory answering which ones are taken.
TEST(DownloadNames, KeepOnlyTheLastPartOfTheSuggestedName)
{
    struct Case {
        // A view can carry the embedded NUL of the last case, given an explicit length of 3;
        // measured as a C string it would end after "a".
        std::string_view suggested;
        std::string name;
    };
    Case const cases[] = {
        { "report.pdf", "report.pdf" },
        { "../../.bashrc", ".bashrc" },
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

// The number goes before the last extension only, and a leading dot starts no extension.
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
        // Candidates arrive as whole paths while the set holds bare names, hence filename().
        auto path = shell::unique_download_path("/downloads", c.name,
            [&](std::filesystem::path const& candidate) { return c.taken.contains(candidate.filename().string()); });
        EXPECT_EQ(path, std::filesystem::path("/downloads") / c.chosen) << c.name;
    }
}

}
