// Where the tray finds its symbolic icon: folders laid out as a release folder,
// an installed prefix, both, or neither.
#include <tray_icon_theme.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

constexpr char const* icon_in_theme = "hicolor/symbolic/apps/com.tandrel.desktop-symbolic.svg";

// A fresh folder, removed with all it holds.
struct TemporaryFolder {
    fs::path root;
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "tray-icon-theme-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            root = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;

    void file(fs::path const& relative) const
    {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << "<svg/>";
    }
};

TEST(TrayIconTheme, IsFoundBesideTheExecutableThenInItsPrefix)
{
    struct Case {
        char const* name;
        std::vector<std::string> files;  // made under the folder
        char const* executable;
        std::optional<std::string> found;  // the folder named, under the folder
    };
    std::string const beside = std::string("app/share/icons/") + icon_in_theme;
    std::string const prefix = std::string("usr/share/icons/") + icon_in_theme;
    Case const cases[] = {
        { "release folder", { "app/tandrel-desktop", beside }, "app/tandrel-desktop", "app/share/icons" },
        { "installed prefix", { "usr/bin/tandrel-desktop", prefix }, "usr/bin/tandrel-desktop", "usr/share/icons" },
        { "both: beside first", { "app/tandrel-desktop", beside, std::string("share/icons/") + icon_in_theme },
            "app/tandrel-desktop", "app/share/icons" },
        { "neither", { "app/tandrel-desktop", "app/share/icons/hicolor/index.theme" }, "app/tandrel-desktop",
            std::nullopt },
        { "another application's icon",
            { "app/tandrel-desktop", "app/share/icons/hicolor/symbolic/apps/com.other-symbolic.svg" },
            "app/tandrel-desktop", std::nullopt },
        { "not symbolic", { "app/tandrel-desktop", "app/share/icons/hicolor/symbolic/apps/com.tandrel.desktop.svg" },
            "app/tandrel-desktop", std::nullopt },
        { "a folder of that name", { "app/tandrel-desktop", beside + "/inside" }, "app/tandrel-desktop", std::nullopt },
        { "a folder not UTF-8", { "app\xff/tandrel-desktop", std::string("app\xff/share/icons/") + icon_in_theme },
            "app\xff/tandrel-desktop", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        ASSERT_FALSE(folder.root.empty());
        for (auto const& file : c.files)
            folder.file(file);
        auto found = desktop::find_tray_icon_theme(folder.root / c.executable, "com.tandrel.desktop");
        if (!c.found) {
            EXPECT_FALSE(found) << found->folder;
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->icon_name, "com.tandrel.desktop-symbolic");
        EXPECT_EQ(found->folder, (folder.root / *c.found).string());
    }
}

}
