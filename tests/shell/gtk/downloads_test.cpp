// Downloads land in the user's download folder and never replace a file there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "../../support/scoped_env.h"
#include "gtk_app.h"
#include "test_http_server.h"

using namespace shell;

namespace {

std::string read_file(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}

TEST(GtkDownloads, GoToTheDownloadFolderUnderNamesNoFileHas)
{
    auto home = std::filesystem::temp_directory_path() / ("shell-gtk-downloads-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    auto downloads = home / "Fetched";
    std::filesystem::create_directories(home / ".config");
    std::filesystem::create_directories(downloads);
    std::ofstream(home / ".config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
    std::ofstream(downloads / "notes.txt") << "the user's own";
    ScopedEnv home_env("HOME", home.c_str());
    ScopedEnv config_home("XDG_CONFIG_HOME", nullptr);
    ScopedEnv data_home("XDG_DATA_HOME", nullptr);
    ScopedEnv cache_home("XDG_CACHE_HOME", nullptr);

    TestHttpServer server([](HttpRequest const& request) {
        auto body = "download " + request.path;
        return http_response("200 OK", "Content-Disposition: attachment; filename=\"../notes.txt\"\r\n", body, "application/octet-stream");
    });
    GtkTestApp test;
    auto built = test.build("<!doctype html><iframe src='" + server.origin() + "/first'></iframe><iframe src='" + server.origin()
            + "/second'></iframe>",
        {}, [&](AppHandle const& app) -> Result<> {
            // Until both downloads are whole; the bound only stops a hung run.
            app.spawn([app, downloads] {
                auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (read_file(downloads / "notes (1).txt").size() + read_file(downloads / "notes (2).txt").size() < 30
                    && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                app.exit(0);
            });
            return {};
        });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    EXPECT_EQ(read_file(downloads / "notes.txt"), "the user's own");
    std::set<std::string> bodies { read_file(downloads / "notes (1).txt"), read_file(downloads / "notes (2).txt") };
    EXPECT_EQ(bodies, (std::set<std::string> { "download /first", "download /second" }));
    EXPECT_FALSE(std::filesystem::exists(home / "notes.txt"));
    std::filesystem::remove_all(home);
}
