/*
 * Runs the start-up check and the tray check from end to end, with the real checker talking to a
 * local HTTPS server. Printing, waiting and tidying up are replaced by functions that append to
 * one event list, so a test can check both the printed lines and the order of the steps. Each run
 * clears that list, starts one flow and returns only the printed lines; the full list stays
 * readable until the next run. Most tests go through a table of cases, where each case first sets
 * the server's routes and then states the lines expected from either flow.
 */
#include <updater/flows.h>

#include <algorithm>

#include <gtest/gtest.h>

#include <https_test_server.h>
#include <updater/install.h>

namespace updater {
namespace {

using testing::HttpsTestServer;
using Json = nlohmann::json;

enum class Flow { Startup, Tray };

// Runs one flow against the local server and notes what it printed and when it waited.
class UpdateFlow : public ::testing::Test {
protected:
    // An empty install function selects the real fetch_and_install. With quit_while_waiting the
    // wait step reports that the application is closing, and updates_itself set to false stands
    // for a copy that a package manager installed.
    std::vector<std::string> run(Flow flow, std::vector<std::string> const& endpoints,
        std::function<UpdateResult<>(UpdateRecord const&)> install = {}, bool quit_while_waiting = false,
        bool updates_itself = true)
    {
        UpdaterConfig config;
        // An endpoint that does not parse makes value() throw, so a mistake in a test's URL does
        // not pass for an updater error.
        for (auto const& endpoint : endpoints)
            config.endpoints.push_back(weburl::parse(endpoint).value());
        // The list must be emptied here because one test calls run twice and looks at the events
        // after each call.
        events.clear();
        FlowSteps steps {
            .make_checker = [&, config] {
                events.push_back("make checker");
                // 1.0.0 is the running version that offered releases are compared with. It stays
                // the same for every run, whatever was installed before.
                return make_update_checker(config, "1.0.0", "/opt/tandrel/tandrel-desktop", linux_profile());
            },
            .check = check_for_update,
            .install = install ? install : [](UpdateRecord const& record) {
                // The two callbacks do nothing: these tests look at the flow's lines, and progress
                // is covered by the fetch tests.
                return fetch_and_install(record, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
            },
            .print_line = [&](std::string_view line) { events.push_back("print " + std::string(line)); },
            .wait = [&](std::chrono::milliseconds delay) {
                // Nothing sleeps here; the delay is only noted, so the five seconds of the
                // start-up check cost the suite no time. The return value tells the flow whether
                // to go on, and false means quit.
                events.push_back("wait " + std::to_string(delay.count()) + " ms");
                return !quit_while_waiting;
            },
            .updates_itself = updates_itself,
            .product_name = "Tandrel",
            .tidy_up = [&] { events.push_back("tidy up"); },
        };
        if (flow == Flow::Startup)
            run_startup_check(steps);
        else
            run_tray_check(steps);
        std::vector<std::string> lines;
        for (auto const& event : events) {
            // The prefix "print " is six characters long, hence substr(6): "print [updater] app is
            // up to date" becomes "[updater] app is up to date". Other events, such as "tidy up",
            // are left out.
            if (event.starts_with("print "))
                lines.push_back(event.substr(6));
        }
        return lines;
    }

    // Publishes a manifest with one platform, linux-x86_64, and returns its URL. The version is
    // passed on as given, so a case can offer it with or without a leading "v". No case here gets
    // as far as verifying the signature: the download fails, the URL is refused, or the install
    // step is replaced.
    std::string serve_release(std::string const& version, std::string const& package_url)
    {
        auto body = Json { { "version", version },
            { "platforms", { { "linux-x86_64", { { "url", package_url }, { "signature", "c2ln" } } } } } };
        server.set_route("/latest.json", { .body = body.dump() });
        return server.url("/latest.json");
    }

    HttpsTestServer server;
    std::vector<std::string> events;
};

TEST_F(UpdateFlow, EachOutcomePrintsItsLinesInEachFlow)
{
    // The versions handed to the replaced install step are gathered over all cases and both flows,
    // and compared once at the end.
    std::vector<std::string> installed;
    auto const fake_install = [&](UpdateRecord const& record) -> UpdateResult<> {
        installed.push_back(record.version);
        return {};
    };
    struct Case {
        char const* name;
        // This is a function and not a plain list because the routes are cleared before each case.
        // Routes set while the table is being built would be gone by the time the case runs.
        std::function<std::vector<std::string>()> endpoints;  // sets the routes
        bool fake_install;
        std::vector<std::string> startup_lines;
        std::vector<std::string> tray_lines;
    };
    // The tray check prints the same outcomes under its own prefix, and says "downloading" where
    // the start-up check says "update available". A successful install adds no further line in
    // either flow. A status of 204 and a manifest with the running version both count as up to
    // date, while 500 is a failed check.
    Case const cases[] = {
        { "checker cannot be built", [] { return std::vector<std::string> {}; }, false,
            { "[updater] not available: Updater does not have any endpoints set." },
            { "[updater] tray: not available: Updater does not have any endpoints set." } },
        { "check fails",
            [&] {
                server.set_route("/latest.json", { .status = 500 });
                return std::vector { server.url("/latest.json") };
            },
            false, { "[updater] check failed: Could not fetch a valid release JSON from the remote" },
            { "[updater] tray: check failed: Could not fetch a valid release JSON from the remote" } },
        { "endpoint says no content",
            [&] {
                server.set_route("/latest.json", { .status = 204 });
                return std::vector { server.url("/latest.json") };
            },
            false, { "[updater] app is up to date" }, { "[updater] tray: already up to date" } },
        { "no newer release", [&] { return std::vector { serve_release("1.0.0", server.url("/tandrel.tar.gz")) }; },
            false, { "[updater] app is up to date" }, { "[updater] tray: already up to date" } },
        // The manifest's own "v" is dropped, so the line shows exactly one.
        { "download fails",
            [&] {
                server.set_route("/tandrel.tar.gz", { .status = 404 });
                return std::vector { serve_release("v1.4.0", server.url("/tandrel.tar.gz")) };
            },
            false,
            { "[updater] update available: v1.4.0",
                "[updater] install failed: `Download request failed with status: 404 Not Found`" },
            { "[updater] tray: downloading v1.4.0",
                "[updater] tray: install failed: `Download request failed with status: 404 Not Found`" } },
        { "package offered over plain http",
            [&] { return std::vector { serve_release("1.4.0", "http://127.0.0.1:9/tandrel.tar.gz") }; }, false,
            { "[updater] update available: v1.4.0",
                "[updater] install failed: The update package URL must use a secure protocol like `https`: "
                "http://127.0.0.1:9/tandrel.tar.gz" },
            { "[updater] tray: downloading v1.4.0",
                "[updater] tray: install failed: The update package URL must use a secure protocol like `https`: "
                "http://127.0.0.1:9/tandrel.tar.gz" } },
        { "installed", [&] { return std::vector { serve_release("1.4.0", server.url("/tandrel.tar.gz")) }; }, true,
            { "[updater] update available: v1.4.0" }, { "[updater] tray: downloading v1.4.0" } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // Clearing must come before test.endpoints(), which sets the new routes. Otherwise a route
        // from an earlier case, such as the 404 for the package, would carry over.
        server.clear_routes();
        auto const endpoints = test.endpoints();
        // The nullptr becomes an empty function, which run replaces with the real install.
        auto const install =
            test.fake_install ? std::function<UpdateResult<>(UpdateRecord const&)>(fake_install) : nullptr;
        EXPECT_EQ(run(Flow::Startup, endpoints, install), test.startup_lines);
        // Only the start-up check tidies up what earlier runs left and waits,
        // and it does both before anything else.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(
            std::vector(events.begin(), events.begin() + 2), (std::vector<std::string> { "tidy up", "wait 5000 ms" }));
        EXPECT_EQ(std::count(events.begin(), events.end(), "tidy up"), 1);
        EXPECT_EQ(run(Flow::Tray, endpoints, install), test.tray_lines);
        // The tray check begins with the checker at once, with neither a wait nor a tidy-up before
        // it, since a user has asked for it.
        EXPECT_EQ(events.front(), "make checker");
        EXPECT_EQ(std::count(events.begin(), events.end(), "tidy up"), 0);
    }
    // The running version is unchanged, so a second check finds the same release again.
    EXPECT_EQ(installed, (std::vector<std::string> { "1.4.0", "1.4.0" }));
}

// A copy the package manager installed finds newer releases as before, then
// names what installs them instead of downloading, each check with its prefix.
TEST_F(UpdateFlow, ACopyThePackageManagerInstalledReportsAndNeverDownloads)
{
    // The count runs over all cases and both flows and must still be zero at the end.
    int installs = 0;
    auto const counting_install = [&](UpdateRecord const&) -> UpdateResult<> {
        ++installs;
        return {};
    };
    struct Case {
        char const* name;
        std::function<std::vector<std::string>()> endpoints;
        std::vector<std::string> startup_lines;
        std::vector<std::string> tray_lines;
    };
    // The product name and the version are put into the sentence without the "v" of the manifest:
    // "v1.4.0" is shown as "Tandrel 1.4.0". The other two cases must read just as they do for a
    // copy that updates itself.
    Case const cases[] = {
        { "newer release", [&] { return std::vector { serve_release("v1.4.0", server.url("/tandrel.tar.gz")) }; },
            { "[updater] Tandrel 1.4.0 is available from Tandrel's package repository; the system's software updates "
              "(or sudo apt upgrade) install it" },
            { "[updater] tray: Tandrel 1.4.0 is available from Tandrel's package repository; the system's software "
              "updates (or sudo apt upgrade) install it" } },
        { "no newer release", [&] { return std::vector { serve_release("1.0.0", server.url("/tandrel.tar.gz")) }; },
            { "[updater] app is up to date" }, { "[updater] tray: already up to date" } },
        { "check fails",
            [&] {
                server.set_route("/latest.json", { .status = 500 });
                return std::vector { server.url("/latest.json") };
            },
            { "[updater] check failed: Could not fetch a valid release JSON from the remote" },
            { "[updater] tray: check failed: Could not fetch a valid release JSON from the remote" } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        server.clear_routes();
        auto const endpoints = test.endpoints();
        // The last two arguments say that the wait is not interrupted and that the copy does not
        // update itself.
        EXPECT_EQ(run(Flow::Startup, endpoints, counting_install, false, false), test.startup_lines);
        EXPECT_EQ(run(Flow::Tray, endpoints, counting_install, false, false), test.tray_lines);
    }
    EXPECT_EQ(installs, 0);
    // The zero count above only shows that the install step was not called. The request log also
    // rules out a download by any other way, as only the manifest was asked for.
    for (auto const& request : server.requests())
        EXPECT_EQ(request.target, "/latest.json");
}

TEST_F(UpdateFlow, QuittingDuringTheStartupWaitEndsTheRunSilently)
{
    // The route is there so that a check made by mistake would succeed and leave a request in the
    // log.
    server.set_route("/latest.json", { .status = 204 });
    EXPECT_EQ(run(Flow::Startup, { server.url("/latest.json") }, {}, true), std::vector<std::string> {});
    // The run ends at the wait: not even the checker is made, and nothing is printed.
    EXPECT_EQ(events, (std::vector<std::string> { "tidy up", "wait 5000 ms" }));
    EXPECT_TRUE(server.requests().empty());
}

}
}
