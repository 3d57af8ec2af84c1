// The update in two steps, as a page takes it: `download` keeps the verified
// package in the updater's private folder, `install` verifies it again and
// installs it; and the progress the calling page hears.
#include <updater/kept_package.h>

#include <future>

#include <sys/stat.h>

#include <scoped_env.h>
#include <shell/testing/memory_backend.h>
#include <updater/extension.h>
#include <updater/semver.h>

#include "fetch_fixture.h"
#include "product_names.h"

namespace updater::testing {
namespace {

// Both steps run against a package folder and an application folder below the test's own temporary
// folder, so a test can alter either one between `download_and_keep` and `install_kept_package`.
class KeptPackageTest : public FetchTest {
protected:
    // `current` is the version of the running program, which is separate from the version the
    // bundle's marker names; the installation compares the package with both. A string that is no
    // semantic version makes `value()` throw.
    UpdateChecker checker(std::string const& current = "1.0.0") const
    {
        UpdateChecker checker;
        checker.current_version = parse_semantic_version(current).value();
        checker.pubkey = record.pubkey;
        checker.install_location = bundle;
        return checker;
    }

    fs::path kept() const { return kept_package_folder(folder.path() / "cache"); }
    std::vector<std::string> kept_files() const
    {
        // A missing folder counts as an empty one, since iterating over it would throw. Tests can
        // thus ask for "nothing kept" whether the folder was emptied or never made.
        return fs::exists(kept()) ? folder_listing(kept()) : std::vector<std::string> {};
    }

    // Lists direct children by name only and does not descend, which is enough for the flat
    // package folder.
    static std::vector<std::string> folder_listing(fs::path const& path)
    {
        std::vector<std::string> names;
        for (auto const& entry : fs::directory_iterator(path))
            names.push_back(entry.path().filename());
        std::ranges::sort(names);
        return names;
    }
};

TEST_F(KeptPackageTest, DownloadKeepsTheVerifiedPackageAndInstallInstallsIt)
{
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
    // The callback fills a local vector by reference, which is read only once the download has
    // returned.
    auto downloaded = download_and_keep(record, kept(),
        [&](std::uint64_t received, std::optional<std::uint64_t> total) { progress.emplace_back(received, total); });
    ASSERT_TRUE(downloaded) << downloaded.error().text;
    EXPECT_EQ(*downloaded, "1.1.0");
    ASSERT_FALSE(progress.empty());
    // The last report must be the complete one: received and total both equal the package's size.
    // Earlier reports are not checked, as their number depends on how the data arrives.
    EXPECT_EQ(
        progress.back(), (std::pair<std::uint64_t, std::optional<std::uint64_t>>(package.size(), package.size())));
    EXPECT_EQ(read_file(bundle / "VERSION"), "1.0.0");  // nothing installed yet
    // The installation needs all three: the package, the signature to verify it again, and the
    // version it was offered as.
    EXPECT_EQ(
        kept_files(), (std::vector<std::string> { "package.tar.gz", "package.tar.gz.minisig", "package.version" }));
    struct stat status {};
    ASSERT_EQ(::stat(kept().c_str(), &status), 0);
    // Open to the owner alone, since the package lies here between the two steps.
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    auto installed = install_kept_package(kept(), checker());
    ASSERT_TRUE(installed) << installed.error().text;
    EXPECT_EQ(*installed, "1.1.0");
    EXPECT_EQ(read_file(bundle / "VERSION"), "1.1.0");
    // Emptied after success, so the second call below finds nothing to install and answers as if
    // no download had taken place.
    EXPECT_EQ(kept_files(), std::vector<std::string> {});
    // Kept packages are installed once.
    EXPECT_EQ(
        install_kept_package(kept(), checker()).error().text, "no update has been downloaded; call `download` first");
}

// What lies in the folder between the two steps is not trusted: it is
// verified again, and a package that fails is dropped, never installed.
TEST_F(KeptPackageTest, AKeptPackageThatNoLongerVerifiesIsNeverInstalled)
{
    // `change` runs between the two steps. An empty `error` means that the installation must fail
    // but its wording is not checked.
    struct Case {
        std::string name;
        std::function<void(fs::path const& folder)> change;
        std::string current_version;
        std::string error;
    };
    std::vector<Case> cases {
        { "nothing kept", [](fs::path const& f) { fs::remove_all(f); }, "1.0.0",
            "no update has been downloaded; call `download` first" },
        { "a byte of the package changed",
            [](fs::path const& f) {
                auto bytes = read_file(f / "package.tar.gz");
                // A single flipped bit in the middle keeps the size the same, so only checking the
                // contents can notice it.
                bytes[bytes.size() / 2] ^= 1;
                write_file(f / "package.tar.gz", bytes);
            },
            "1.0.0", "" },
        { "the version claims another release", [](fs::path const& f) { write_file(f / "package.version", "1.2.0"); },
            "1.0.0", "the package's signature names version 1.1.0, not the offered version 1.2.0" },
        { "the package is a link",
            [](fs::path const& f) {
                // The bytes behind the link are still the verified ones, so it is the link itself
                // that has to be refused.
                fs::rename(f / "package.tar.gz", f / "elsewhere");
                fs::create_symlink(f / "elsewhere", f / "package.tar.gz");
            },
            "1.0.0", "" },
        { "the release is not newer than this one", [](fs::path const&) {}, "1.1.0",
            "the downloaded update (version 1.1.0) is not newer than the running version 1.1.0" },
        // The tray's check, or another copy of the app, updated the folder since this one started.
        { "the folder already holds a newer release",
            [&](fs::path const&) { write_file(bundle / std::string(app_folder_marker), "tandrel-desktop 1.2.0\n"); },
            "1.0.0",
            "the downloaded update (version 1.1.0) is not newer than the version 1.2.0 that " + bundle.native()
                + " holds" },
        { "the folder already holds this release",
            [&](fs::path const&) { write_file(bundle / std::string(app_folder_marker), "tandrel-desktop 1.1.0\n"); },
            "1.0.0",
            "the downloaded update (version 1.1.0) is not newer than the version 1.1.0 that " + bundle.native()
                + " holds" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // Needed for each case, because a refused installation drops what was kept.
        ASSERT_TRUE(download_and_keep(record, kept(), {}));
        test.change(kept());
        // With 1.1.0 as the running version, the package of the same version is refused: equal
        // does not count as newer.
        auto installed = install_kept_package(kept(), checker(test.current_version));
        ASSERT_FALSE(installed);
        if (!test.error.empty()) {
            EXPECT_EQ(installed.error().text, test.error);
        }
        // The cases about a newer folder write only the marker, so `VERSION` stays at 1.0.0 and
        // would show any installation that went through.
        EXPECT_EQ(read_file(bundle / "VERSION"), "1.0.0");
        // Holds for each kind of failure: without its version file the refused package cannot be
        // tried again by a later call.
        EXPECT_FALSE(fs::exists(kept() / "package.version"));
        // Clears the version a case may have written into the marker, so it cannot decide the
        // outcome of the next one.
        write_file(bundle / std::string(app_folder_marker), "");
    }
}

TEST_F(KeptPackageTest, APackageThatDoesNotVerifyIsNotKept)
{
    // The new signature names 1.0.5 while the record still offers 1.1.0, so the download must be
    // refused for the mismatch.
    record.signature = sign(SignatureAlgorithm::Prehashed, release_comment("1.0.5"));
    auto downloaded = download_and_keep(record, kept(), {});
    ASSERT_FALSE(downloaded);
    EXPECT_EQ(kept_files(), std::vector<std::string> {});
}

// The page command: progress reaches the calling page's listeners, and the
// answer is the version kept in the application's cache folder.
TEST_F(KeptPackageTest, TheDownloadCommandSendsProgressToTheCallingPage)
{
    // Sends the application's cache into the test's folder. The last check relies on it: the
    // package ends up below `cache`, then the identifier, then `updater`.
    ScopedEnv cache("XDG_CACHE_HOME", (folder.path() / "cache").c_str());
    // The answer of the endpoint configured below. It reuses the record's URL and signature, so
    // the command finds the same 1.1.0 package the other tests download directly.
    server.set_route("/latest.json",
        { .body = nlohmann::json { { "version", "1.1.0" }, { "url", record.download_url.href() },
              { "signature", record.signature } }
                .dump() });
    auto [backend, controls] = shell::make_memory_backend();
    shell::Context context;
    context.config.version = "1.0.0";
    context.config.identifier = "com.example.updates";
    context.config.names = product_names();
    shell::WindowConfig window_config;
    window_config.label = "main";
    context.config.windows.push_back(window_config);
    context.config.extensions.emplace(
        "updater", nlohmann::json { { "endpoints", { server.url("/latest.json") } }, { "pubkey", record.pubkey } });
    context.package_info.version = "1.0.0";
    context.package_info.bundle_type = "folder";  // the self-updating release folder
    // The window `main` may call `listen`, which goes through `page_call` below. The download
    // command is not listed, as the test calls its handler directly.
    context.access.allowed.emplace(
        "plugin:event|listen", std::vector<shell::AccessEntry> { { std::nullopt, { "main" }, {} } });
    auto app = shell::Builder(std::move(backend)).extension(extension()).build(std::move(context));
    ASSERT_TRUE(app) << app.error().message;
    auto handle = (*app)->handle();
    controls.commit("main");
    auto window = *handle.get_window("main");
    // The page listens to the progress, as the updater's page API does.
    shell::IncomingCall listen {
        .message = nlohmann::json { { "cmd", "plugin:event|listen" },
            { "args", { { "event", download_progress_event }, { "handler", 9 } } } }
            .dump(),
        .frame_url = "tandrel-app://localhost/index.html",
        .frame_origin = "tandrel-app://localhost",
        .main_frame = true,
        .window = controls.window_record("main"),
        .webview_label = "main",
    };
    // Checked right after `page_call`, so the call has to be answered before it returns. Without
    // the registered listener, no progress would reach the page.
    bool listening = false;
    controls.page_call(std::move(listen), 1,
        [&](std::uint64_t, base::Result<nlohmann::json> const& result) { listening = result.has_value(); });
    ASSERT_TRUE(listening);

    // Carries the command's answer to this thread. `respond` may be called once only, as a promise
    // cannot be fulfilled twice.
    std::promise<base::Result<nlohmann::json>> answer;
    // Bypasses `page_call`, so the invocation is filled in by hand. The window and label have to
    // be those of the listening page, because progress goes to the caller.
    extension().commands.at("download")(handle,
        shell::Invocation {
            .command = "download",
            .args = nlohmann::json::object(),
            .window = window,
            .webview_label = "main",
            .page_url = "tandrel-app://localhost/index.html",
            .local = true,
            .respond = [&](base::Result<nlohmann::json> result) { answer.set_value(std::move(result)); },
        });
    auto future = answer.get_future();
    // Progress reaches the page through the event loop, which this thread runs.
    while (future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        controls.run_pending();
    auto result = future.get();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, "1.1.0");
    auto scripts = controls.evaluated_scripts("main");
    ASSERT_FALSE(scripts.empty());
    // Stands for both numbers in the final message: everything announced has been received.
    auto size = std::to_string(package.size());
    // The 9 is the handler number given to `listen` above, which ties the script to that listener.
    // Only the last script is compared, as earlier ones carry partial counts.
    EXPECT_EQ(scripts.back(),
        "window.__TANDREL_SHELL__&&window.__TANDREL_SHELL__.__deliver(9,\"updater://"
        "download-progress\",{\"contentLength\":"
            + size + ",\"downloaded\":" + size + "});");
    EXPECT_TRUE(fs::exists(folder.path() / "cache" / "com.example.updates" / "updater" / "package.version"));
}

}
}
