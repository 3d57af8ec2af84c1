#include <gtest/gtest.h>

#include <https_test_server.h>
#include <updater/flows.h>
#include <updater/install.h>

namespace updater {
namespace {

using testing::HttpsTestServer;
using Json = nlohmann::json;

enum class Flow { Startup, Tray };

// Runs one flow against the local server and notes what it printed and when it waited.
class UpdateFlow : public ::testing::Test {
protected:
    std::vector<std::string> run(Flow flow, std::vector<std::string> const& endpoints,
        std::function<UpdateResult<>(UpdateRecord const&)> install = {})
    {
        UpdaterConfig config;
        for (auto const& endpoint : endpoints)
            config.endpoints.push_back(weburl::parse(endpoint).value());
        events.clear();
        FlowSteps steps {
            .make_checker = [&, config] {
                events.push_back("make checker");
                return make_update_checker(config, "1.0.0", "/opt/tandrel/tandrel-desktop", linux_profile());
            },
            .check = check_for_update,
            .install = install ? install : [](UpdateRecord const& record) {
                return fetch_and_install(record, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
            },
            .print_line = [&](std::string_view line) { events.push_back("print " + std::string(line)); },
            .wait = [&](std::chrono::milliseconds delay) { events.push_back("wait " + std::to_string(delay.count()) + " ms"); },
        };
        if (flow == Flow::Startup)
            run_startup_check(steps);
        else
            run_tray_check(steps);
        std::vector<std::string> lines;
        for (auto const& event : events) {
            if (event.starts_with("print "))
                lines.push_back(event.substr(6));
        }
        return lines;
    }

    std::string serve_release(std::string const& version)
    {
        auto body = Json { { "version", version },
            { "platforms", { { "linux-x86_64", { { "url", server.url("/tandrel.tar.gz") }, { "signature", "c2ln" } } } } } };
        server.set_route("/latest.json", { .body = body.dump() });
        return server.url("/latest.json");
    }

    HttpsTestServer server;
    std::vector<std::string> events;
};

TEST_F(UpdateFlow, OnlyTheStartupCheckWaitsFiveSecondsFirst)
{
    server.set_route("/latest.json", { .status = 204 });
    run(Flow::Startup, { server.url("/latest.json") });
    EXPECT_EQ(events, (std::vector<std::string> { "wait 5000 ms", "make checker", "print [updater] app is up to date" }));
    run(Flow::Tray, { server.url("/latest.json") });
    EXPECT_EQ(events, (std::vector<std::string> { "make checker", "print [updater] tray: already up to date" }));
}

TEST_F(UpdateFlow, ACheckerThatCannotBeBuilt)
{
    EXPECT_EQ(run(Flow::Startup, {}), std::vector<std::string> { "[updater] not available: Updater does not have any endpoints set." });
    EXPECT_EQ(run(Flow::Tray, {}), std::vector<std::string> { "[updater] tray: not available: Updater does not have any endpoints set." });
}

TEST_F(UpdateFlow, ACheckThatFails)
{
    server.set_route("/latest.json", { .status = 500 });
    auto endpoint = server.url("/latest.json");
    EXPECT_EQ(run(Flow::Startup, { endpoint }),
        std::vector<std::string> { "[updater] check failed: Could not fetch a valid release JSON from the remote" });
    EXPECT_EQ(run(Flow::Tray, { endpoint }),
        std::vector<std::string> { "[updater] tray: check failed: Could not fetch a valid release JSON from the remote" });
}

TEST_F(UpdateFlow, NoNewerRelease)
{
    auto endpoint = serve_release("1.0.0");
    EXPECT_EQ(run(Flow::Startup, { endpoint }), std::vector<std::string> { "[updater] app is up to date" });
    EXPECT_EQ(run(Flow::Tray, { endpoint }), std::vector<std::string> { "[updater] tray: already up to date" });
}

TEST_F(UpdateFlow, ADownloadThatFails)
{
    // The manifest's own "v" is dropped, so the line shows exactly one.
    auto endpoint = serve_release("v1.4.0");
    server.set_route("/tandrel.tar.gz", { .status = 404 });
    EXPECT_EQ(run(Flow::Startup, { endpoint }),
        (std::vector<std::string> { "[updater] update available: v1.4.0",
            "[updater] install failed: `Download request failed with status: 404 Not Found`" }));
    EXPECT_EQ(run(Flow::Tray, { endpoint }),
        (std::vector<std::string> { "[updater] tray: downloading v1.4.0",
            "[updater] tray: install failed: `Download request failed with status: 404 Not Found`" }));
}

TEST_F(UpdateFlow, AnInstalledUpdatePrintsOnlyTheFoundLine)
{
    auto endpoint = serve_release("1.4.0");
    std::vector<std::string> installed;
    auto install = [&](UpdateRecord const& record) -> UpdateResult<> {
        installed.push_back(record.version);
        return {};
    };
    EXPECT_EQ(run(Flow::Startup, { endpoint }, install), std::vector<std::string> { "[updater] update available: v1.4.0" });
    EXPECT_EQ(run(Flow::Tray, { endpoint }, install), std::vector<std::string> { "[updater] tray: downloading v1.4.0" });
    // The running version is unchanged, so a second check finds the same release again.
    EXPECT_EQ(installed, (std::vector<std::string> { "1.4.0", "1.4.0" }));
}

}
}
