/*
 * Tests the updater as an extension of a running application, from reading its section at start-up
 * to answering page commands. build_app makes an application on an in-memory backend with the
 * given section, start_command calls a command handler directly the way a page would, and
 * run_command waits for its answer. A local HTTPS server plays the release host, and its request
 * log shows what a command really fetched. Applications share nothing between tests, but within
 * one the checks and the exit use the same cancellation object.
 */
#include <updater/extension.h>

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include <https_test_server.h>
#include <shell/testing/memory_backend.h>
#include <updater/checker.h>

namespace updater {
namespace {

using Json = nlohmann::json;

// Building runs the extension's start-up code, so an invalid section surfaces as an error in the
// returned result. The bundle type is the install kind that decides whether the download commands
// may fetch a package.
base::Result<std::unique_ptr<shell::App>> build_app(Json updater_section, std::string bundle_type = "folder")
{
    auto [backend, controls] = shell::make_memory_backend();
    shell::Context context;
    context.config.product_name = "Tandrel";
    context.config.version = "1.0.0";
    context.config.identifier = "com.tandrel.desktop";
    context.config.extensions.emplace("updater", std::move(updater_section));
    context.package_info.version = "1.0.0";
    context.package_info.bundle_type = std::move(bundle_type);
    return shell::Builder(std::move(backend)).extension(extension()).build(std::move(context));
}

// Starts one page command of the extension; its answer arrives in the future.
std::future<base::Result<Json>> start_command(shell::AppHandle const& handle, std::string const& name)
{
    // The responder may run after this function has returned and must be copyable, while a promise
    // can only be moved. Sharing it solves both and keeps it alive until the handler lets go.
    auto answer = std::make_shared<std::promise<base::Result<Json>>>();
    auto future = answer->get_future();
    // Handlers are looked up by name, and at() throws for a name the extension does not register.
    extension().commands.at(name)(handle,
        shell::Invocation {
            .command = name,
            .args = Json::object(),
            .window = shell::Window(nullptr),
            .webview_label = "main",
            .page_url = "tandrel://localhost/index.html",
            .local = true,
            .respond = [answer](base::Result<Json> result) { answer->set_value(std::move(result)); },
        });
    return future;
}

// The same, waiting for the answer.
base::Result<Json> run_command(shell::AppHandle const& handle, std::string const& name)
{
    auto future = start_command(handle, name);
    // The limit turns a command that does not answer into a failed test instead of a hanging one.
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return base::fail("no answer");
    return future.get();
}

// The insecure endpoint is refused while the application is being built, long before a check would
// use it. The test searches for the text because the message may carry more around it.
TEST(UpdaterExtension, AnEndpointWithoutHttpsStopsTheApplicationFromStarting)
{
    auto app = build_app({ { "endpoints", { "http://updates.example/latest.json" } }, { "pubkey", "" } });
    ASSERT_FALSE(app);
    EXPECT_NE(app.error().message.find("The configured updater endpoint must use a secure protocol like `https`."),
        std::string::npos)
        << app.error().message;
}

TEST(UpdaterExtension, TheCheckerUsesTheSectionReadAtStartUp)
{
    testing::HttpsTestServer server;
    // The route matches only if {{target}} became linux and {{current_version}} became 1.0.0, the
    // version in build_app's context.
    server.set_route("/update/linux/1.0.0", { .status = 204 });
    auto app =
        build_app({ { "endpoints", { server.url("/update/{{target}}/{{current_version}}") } }, { "pubkey", "a2V5" } });
    ASSERT_TRUE(app) << app.error().message;
    auto const handle = (*app)->handle();
    // What the configuration says now is not what was read when the application started.
    const_cast<shell::Config&>(handle.config()).extensions["updater"] = { { "endpoints",
        { "https://elsewhere.invalid/x" } } };

    auto checker = make_update_checker(handle);
    ASSERT_TRUE(checker) << checker.error().text;
    EXPECT_EQ(checker->pubkey, "a2V5");
    EXPECT_EQ(checker->current_version.text(), "1.0.0");
    // The location comes from the running executable, here the test program itself.
    EXPECT_EQ(checker->install_location, std::filesystem::read_symlink("/proc/self/exe").parent_path());
    // The checker carries the application's own cancellation object, which is how quitting reaches
    // a request in progress.
    EXPECT_EQ(checker->request.cancellation, updater_cancellation(handle));
    auto result = check_for_update(*checker);
    ASSERT_TRUE(result) << result.error().text;
    // The 204 from the local server gives "no update". Had the checker read the changed section,
    // the request would have gone to the other host and failed.
    EXPECT_FALSE(*result);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(UpdaterExtension, QuittingStopsACheckThatWaitsOnTheNetwork)
{
    testing::HttpsTestServer server;
    // The stalled answer holds the check in the middle of its request, so that quitting has
    // something to interrupt.
    server.set_route("/latest.json", { .body = std::string(100000, ' '), .stall = 10 });
    auto app = build_app({ { "endpoints", { server.url("/latest.json") } } });
    ASSERT_TRUE(app) << app.error().message;
    auto const handle = (*app)->handle();
    ASSERT_TRUE(updater_cancellation(handle));
    EXPECT_FALSE(updater_cancellation(handle)->cancelled());

    auto future = start_command(handle, "check");
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The command runs on another thread, so the test waits until the request has reached the
    // server. Quitting earlier could cancel the check before it touched the network.
    while (server.requests().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.requests().size(), 1u);

    handle.exit(0);
    // The cancellation is already set when exit returns, without the event loop having to run.
    EXPECT_TRUE(updater_cancellation(handle)->cancelled());
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto result = future.get();
    ASSERT_FALSE(result);
    // The command still answers its page, with the cancellation text as the error, instead of
    // dropping the reply.
    EXPECT_EQ(result.error().message, cancelled_text);
}

// An empty section does not stop the application from starting. The lack of endpoints becomes an
// error when a checker is asked for.
TEST(UpdaterExtension, WithoutEndpointsTheCheckerIsNotAvailable)
{
    auto app = build_app(Json::object());
    ASSERT_TRUE(app) << app.error().message;
    auto checker = make_update_checker((*app)->handle());
    ASSERT_FALSE(checker);
    EXPECT_EQ(checker.error().text, "Updater does not have any endpoints set.");
}
TEST(UpdaterExtension, TheCheckCommandAnswersWithTheOfferedRelease)
{
    testing::HttpsTestServer server;
    server.set_route("/latest.json",
        { .body = Json { { "version", "2.0.0" }, { "notes", "New" }, { "url", server.url("/p.tar.gz") },
              { "signature", "c2ln" } }
                .dump() });
    auto app = build_app({ { "endpoints", { server.url("/latest.json") } } });
    ASSERT_TRUE(app) << app.error().message;

    auto const commands = extension().commands;
    for (auto const* name : { "check", "download", "install", "download_and_install" })
        EXPECT_TRUE(commands.contains(name)) << name;

    auto result = run_command((*app)->handle(), "check");
    ASSERT_TRUE(result) << result.error().message;
    // The page sees its own field names: the manifest's notes arrive as body, and the running
    // version as currentVersion.
    EXPECT_EQ((*result)["version"], "2.0.0");
    EXPECT_EQ((*result)["currentVersion"], "1.0.0");
    EXPECT_EQ((*result)["body"], "New");
}

}
}

namespace updater {
namespace {

// Only the release folder downloads (whole, or to keep for `install`); any
// other install kind, or none, answers with the package manager's line and
// never asks for the package.
TEST(UpdaterExtension, DownloadAndInstallDownloadsOnlyInTheReleaseFolder)
{
    struct Case {
        char const* bundle_type;
        char const* error;
        // Whether the package itself is requested, after the manifest.
        bool downloads;
    };
    // The kind is compared exactly: "Folder" with a capital counts as another kind and gets the
    // package manager's line, as does an empty one.
    Case const cases[] = {
        { "folder", "`Download request failed with status: 404 Not Found`", true },
        { "deb",
            "Tandrel 2.0.0 is available from Tandrel's package repository; the system's software updates (or sudo apt "
            "upgrade) install it",
            false },
        { "",
            "Tandrel 2.0.0 is available from Tandrel's package repository; the system's software updates (or sudo apt "
            "upgrade) install it",
            false },
        { "Folder",
            "Tandrel 2.0.0 is available from Tandrel's package repository; the system's software updates (or sudo apt "
            "upgrade) install it",
            false },
    };
    for (auto const* command : { "download_and_install", "download" })
        for (auto const& test : cases) {
            SCOPED_TRACE(std::string(test.bundle_type) + " " + command);
            // A new server for each of the eight combinations, so the request counts below start
            // from zero.
            testing::HttpsTestServer server;
            server.set_route("/latest.json",
                { .body = Json { { "version", "2.0.0" }, { "url", server.url("/p.tar.gz") }, { "signature", "c2ln" } }
                        .dump() });
            // The package is missing on purpose. The 404 in the error proves that a download was
            // tried, and nothing gets installed by the test.
            server.set_route("/p.tar.gz", { .status = 404 });
            auto app = build_app({ { "endpoints", { server.url("/latest.json") } } }, test.bundle_type);
            ASSERT_TRUE(app) << app.error().message;
            auto result = run_command((*app)->handle(), command);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, test.error);
            auto const requests = server.requests();
            // Two requests are the manifest and then the package. One is the manifest alone, which
            // is still needed to name version 2.0.0 in the message.
            EXPECT_EQ(requests.size(), test.downloads ? 2u : 1u);
            EXPECT_EQ(requests.back().target, test.downloads ? "/p.tar.gz" : "/latest.json");
        }
}

}
}
