// Downloads land in the user's download folder, never in the home folder
// itself, under a harmless name, in a file the app created; they never replace
// a file there, and a failed one leaves nothing behind.
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../../support/scoped_env.h"
#include "../../support/scoped_umask.h"
#include "../../support/temporary_directory.h"
#include "eventually.h"
#include "gtk_app.h"
#include "test_http_server.h"

using namespace shell;

namespace {

namespace fs = std::filesystem;

std::string read_file(fs::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::set<std::string> names_in(fs::path const& folder)
{
    std::set<std::string> names;
    std::error_code ignored;
    for (auto const& entry : fs::directory_iterator(folder, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

// Standard error goes to a file while the object lives, so that the test can
// read the app's lines while it runs.
class StderrToFile {
public:
    explicit StderrToFile(fs::path path)
        : path_(std::move(path))
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    StderrToFile(StderrToFile const&) = delete;
    StderrToFile& operator=(StderrToFile const&) = delete;
    ~StderrToFile()
    {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

    // The whole lines written so far that begin with `prefix`.
    std::vector<std::string> lines_starting_with(std::string_view prefix) const
    {
        std::vector<std::string> lines;
        auto text = read_file(path_);
        std::size_t start = 0;
        for (auto end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
            auto line = std::string_view(text).substr(start, end - start);
            if (line.starts_with(prefix))
                lines.emplace_back(line);
        }
        return lines;
    }

private:
    fs::path path_;
    int saved_ = -1;
};

constexpr std::string_view download_line = "[shell] download ";

// A home folder of its own, with `user-dirs.dirs` as the test writes it.
class GtkDownloads : public testing::Test {
protected:
    GtkDownloads() { fs::create_directories(home / ".config"); }

    void write_user_dirs(std::string const& lines) { std::ofstream(home / ".config/user-dirs.dirs") << lines; }

    // Serves each response at "/<index>" to one page: the first `unasked` in
    // frames of the page's own, each of the others in a frame the user asks
    // for by a click on a link, once the page's own downloads have ended.
    // Runs the app until every download has ended with its line; returns
    // those lines.
    std::vector<std::string> download(std::vector<std::string> const& responses, std::size_t unasked = 0)
    {
        TestHttpServer server([&](HttpRequest const& request) {
            std::size_t index = responses.size();
            if (request.path.starts_with('/'))
                std::from_chars(request.path.data() + 1, request.path.data() + request.path.size(), index);
            return index < responses.size() ? responses[index] : http_response("404 Not Found", "", "");
        });
        // The links one below the other from the window's top left corner, which
        // is the screen's (no window manager places it).
        std::string page =
            "<!doctype html><style>body { margin: 0 } a { display: block; height: " + std::to_string(link_height)
            + "px; overflow: hidden } iframe { width: 4px; height: 4px; border: 0 }</style>";
        for (std::size_t index = unasked; index < responses.size(); ++index)
            page += "<a href='" + server.origin() + "/" + std::to_string(index) + "' target='frame"
                + std::to_string(index) + "'>" + std::to_string(index) + "</a>";
        for (std::size_t index = 0; index < responses.size(); ++index) {
            page += "<iframe name='frame" + std::to_string(index) + "'";
            if (index < unasked)
                page += " src='" + server.origin() + "/" + std::to_string(index) + "'";
            page += "></iframe>";
        }
        page += "<script>addEventListener('load', function () { location.href = '" + std::string(report_prefix)
            + "loaded'; });</script>";
        StderrToFile captured(root.path() / "stderr");
        GtkTestApp test;
        std::atomic<bool> loaded = false;
        test.on_report = [&](std::string const& report) { loaded = loaded || report == "loaded"; };
        auto built = test.build(
            page, {},
            [&](AppHandle const& app) -> base::Result<> {
                app.spawn([app, &captured, &loaded, unasked, count = responses.size()] {
                    eventually([&] { return loaded && captured.lines_starting_with(download_line).size() >= unasked; });
                    if (count > unasked)
                        click_links(count - unasked);
                    eventually([&] { return captured.lines_starting_with(download_line).size() >= count; });
                    app.exit(0);
                });
                return {};
            },
            100);
        EXPECT_TRUE(built) << built.error().message;
        if (!built)
            return {};
        EXPECT_EQ(test.run(), 0);
        return captured.lines_starting_with(download_line);
    }

    static constexpr int link_height = 12;

    // The user clicks each of the first `count` links, top to bottom: real
    // pointer events on the X server.
    static void click_links(std::size_t count)
    {
        std::vector<std::string> arguments { "xdotool" };
        for (std::size_t link = 0; link < count; ++link) {
            for (auto const& argument :
                { std::string("mousemove"), std::string("4"), std::to_string(int(link) * link_height + link_height / 2),
                    std::string("click"), std::string("1") })
                arguments.push_back(argument);
        }
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        gint status = -1;
        g_autoptr(GError) error = nullptr;
        EXPECT_TRUE(g_spawn_sync(
            nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status, &error))
            << (error ? error->message : "");
        EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "xdotool failed";
    }

    TemporaryDirectory root;
    fs::path home = root.path() / "home";
    ScopedEnv home_env { "HOME", home.c_str() };
    ScopedEnv config_home { "XDG_CONFIG_HOME", nullptr };
    ScopedEnv data_home { "XDG_DATA_HOME", nullptr };
    ScopedEnv cache_home { "XDG_CACHE_HOME", nullptr };
};

std::string attachment(std::string const& disposition, std::string const& body)
{
    return http_response(
        "200 OK", "Content-Disposition: attachment; " + disposition + "\r\n", body, "application/octet-stream");
}

TEST_F(GtkDownloads, GoToTheDownloadFolderUnderNamesNoFileHas)
{
    auto downloads = home / "Fetched";
    fs::create_directories(downloads);
    write_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    std::ofstream(downloads / "notes.txt") << "the user's own";

    auto lines = download({ attachment("filename=\"../notes.txt\"", "download /first"),
        attachment("filename=\"../notes.txt\"", "download /second") });

    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()),
        (std::set<std::string> { "[shell] download saved: " + (downloads / "notes (1).txt").string(),
            "[shell] download saved: " + (downloads / "notes (2).txt").string() }));
    EXPECT_EQ(read_file(downloads / "notes.txt"), "the user's own");
    std::set<std::string> bodies { read_file(downloads / "notes (1).txt"), read_file(downloads / "notes (2).txt") };
    EXPECT_EQ(bodies, (std::set<std::string> { "download /first", "download /second" }));
    EXPECT_EQ(names_in(downloads), (std::set<std::string> { "notes.txt", "notes (1).txt", "notes (2).txt" }));
    EXPECT_FALSE(fs::exists(home / "notes.txt"));
}

// Once the user deleted "Downloads", user-dirs.dirs names the home folder; a
// download named ".bash_profile" must not become the shell's start-up file.
TEST_F(GtkDownloads, NeverLandInTheHomeFolder)
{
    write_user_dirs("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/\"\n");
    std::set<std::string> const home_before = names_in(home);
    // The umask lets every mode bit through, whoever creates the file.
    std::optional<ScopedUmask> umask(std::in_place, 0);
    auto lines = download({ attachment("filename=\".bash_profile\"", "echo owned\n") });
    umask.reset();

    auto const saved = home / "Downloads" / "bash_profile";
    EXPECT_EQ(lines, std::vector<std::string> { "[shell] download saved: " + saved.string() });
    EXPECT_EQ(read_file(saved), "echo owned\n");
    EXPECT_FALSE(fs::exists(home / ".bash_profile"));
    EXPECT_FALSE(fs::exists(home / "bash_profile"));
    for (auto const& name : names_in(home))
        EXPECT_TRUE(home_before.contains(name) || name == "Downloads" || name == ".local" || name == ".cache") << name;
    EXPECT_EQ(names_in(home / "Downloads"), std::set<std::string> { "bash_profile" });

    struct stat folder {}, file {};
    ASSERT_EQ(::stat((home / "Downloads").c_str(), &folder), 0);
    ASSERT_EQ(::stat(saved.c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(file.st_mode & 0111, 0u) << std::oct << file.st_mode;
}

// Names WebKit takes from the server's Content-Disposition, plain or encoded.
TEST_F(GtkDownloads, HostileNamesAreSavedHarmlessly)
{
    auto downloads = home / "Downloads";
    write_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    struct Case {
        std::string disposition;
        std::string saved_as;
    };
    std::vector<Case> const cases {
        { "filename=\"../../.profile\"", "profile" },
        { "filename*=UTF-8''..%2F..%2F.bashrc", "bashrc" },
        { "filename=\"...\"", "download" },
        { "filename*=UTF-8''.%2E.config", "config" },
        { "filename=\".../.../.x\"", "x" },
        // WebKit itself turns control characters (and ":") into "_" before the
        // name reaches the app; the app's own removal is for what it lets by.
        { "filename*=UTF-8''a%0A%5Bshell%5D%20download%20saved%3A%20x.txt", "a_[shell] download saved_ x.txt" },
        { "filename*=UTF-8''%1B%5B2J%1B%5D0%3Bowned%07.txt", "_[2J_]0;owned_.txt" },
        { "filename*=UTF-8''%C2%9B31m%7F.txt", "_31m_.txt" },
        { "filename*=UTF-8''%01.hidden", "_.hidden" },
        // Format characters too (a bidi override that would show
        // "photoexe.jpg", a zero-width space before a dot, a joiner, a byte
        // order mark, an isolate), which the app removes from what WebKit lets by.
        { "filename*=UTF-8''photo%E2%80%AEgpj.exe", "photo_gpj.exe" },
        { "filename*=UTF-8''%E2%80%8B.zshrc", "_.zshrc" },
        { "filename*=UTF-8''a%E2%80%8Db%EF%BB%BF%E2%81%A6c%E2%81%A9.txt", "a_b__c_.txt" },
    };
    std::vector<std::string> responses;
    std::set<std::string> expected_lines;
    std::set<std::string> expected_names;
    for (auto const& c : cases) {
        responses.push_back(attachment(c.disposition, "body of " + c.saved_as));
        expected_lines.insert("[shell] download saved: " + (downloads / c.saved_as).string());
        expected_names.insert(c.saved_as);
    }

    auto lines = download(responses);

    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected_lines);
    EXPECT_EQ(names_in(downloads), expected_names);
    for (auto const& c : cases)
        EXPECT_EQ(read_file(downloads / c.saved_as), "body of " + c.saved_as) << c.disposition;
    EXPECT_FALSE(fs::exists(home / ".profile"));
    EXPECT_FALSE(fs::exists(home / ".bashrc"));
}

// WebKit writes "<name>.wkdownload" beside the file and renames it over the
// file at the end; a folder of that name makes the download fail after its
// file was reserved.
TEST_F(GtkDownloads, AFailedDownloadLeavesNothingBehind)
{
    auto downloads = home / "Downloads";
    write_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    fs::create_directories(downloads / "broken.bin.wkdownload");
    std::ofstream(downloads / "broken.bin.wkdownload" / "keeps the folder");

    auto lines = download({ attachment("filename=\"broken.bin\"", "never saved") });

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[shell] download failed: ")) << lines[0];
    EXPECT_EQ(names_in(downloads), std::set<std::string> { "broken.bin.wkdownload" });
}

// When no file can be reserved the download is refused: left undecided,
// WebKit would save it into XDG's download folder on its own, here the home
// folder.
TEST_F(GtkDownloads, ADownloadWithoutAFolderIsRefused)
{
    write_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/\"\n");
    std::ofstream(home / "Downloads") << "a file, not a folder";
    std::set<std::string> const home_before = names_in(home);

    auto lines = download({ attachment("filename=\".bash_profile\"", "echo owned\n") });

    EXPECT_EQ(lines,
        std::vector<std::string> { "[shell] download failed: cannot open the download folder "
            + (home / "Downloads").string() + ": Not a directory" });
    EXPECT_FALSE(fs::exists(home / ".bash_profile"));
    for (auto const& name : names_in(home))
        EXPECT_TRUE(home_before.contains(name) || name == ".local" || name == ".cache") << name;
    EXPECT_EQ(read_file(home / "Downloads"), "a file, not a folder");
}

// A page may start one download a minute without the user: of three in a
// row, one is saved and the others are refused with nothing left of them; a
// download the user then asks for is saved all the same.
TEST_F(GtkDownloads, APageStartsOneDownloadAMinuteWithoutTheUser)
{
    auto downloads = home / "Downloads";
    write_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    std::vector<std::string> const unasked { "first.bin", "second.bin", "third.bin" };
    std::vector<std::string> responses;
    for (auto const& name : unasked)
        responses.push_back(attachment("filename=\"" + name + "\"", "body of " + name));
    responses.push_back(attachment("filename=\"asked.bin\"", "body of asked.bin"));

    auto lines = download(responses, unasked.size());

    ASSERT_EQ(lines.size(), 4u);
    std::string const refused = "[shell] download failed: the page started it without a click, less than a minute "
                                "after another; nothing was saved";
    std::vector<std::string> const first_three(lines.begin(), lines.begin() + 3);
    EXPECT_EQ(std::ranges::count(first_three, refused), 2) << testing::PrintToString(lines);
    auto saved = std::ranges::find_if(
        first_three, [](std::string const& line) { return line.starts_with("[shell] download saved: "); });
    ASSERT_NE(saved, first_three.end()) << testing::PrintToString(lines);
    auto saved_name = fs::path(saved->substr(std::string_view("[shell] download saved: ").size())).filename().string();
    EXPECT_NE(std::ranges::find(unasked, saved_name), unasked.end()) << saved_name;
    EXPECT_EQ(lines[3], "[shell] download saved: " + (downloads / "asked.bin").string());
    EXPECT_EQ(names_in(downloads), (std::set<std::string> { saved_name, "asked.bin" }));
    EXPECT_EQ(read_file(downloads / saved_name), "body of " + saved_name);
}

}
