/*
 * Checks which navigations a window accepts and when scripts given to it run, with the memory
 * backend's controls playing the web view. A navigation is parsed and normalised, then put to the
 * extensions' hooks, and the page address changes once they agree. HookLog supplies those hooks
 * and keeps what they were asked, so a test can tell a hook that refused from one that was not
 * reached. The EvalQueue tests cover the other path: scripts are held until a first page commits,
 * then run in the order they were given.
 */
#include <gtest/gtest.h>

#include "../memory_app.h"

using namespace shell;

// Records each hook call as "<extension> <href>" and answers as told.
struct HookLog {
    std::vector<std::string> calls;

    Extension hook(std::string name, std::function<bool(std::string_view href)> answer)
    {
        auto extension = named_extension(name);
        // The hook holds a pointer to this log, so the log must stay in place and outlive the
        // application; the tests declare it first for that reason.
        extension.on_navigation = [this, name, answer](
                                      Window const& window, weburl::Url const&, std::string_view href) {
            calls.push_back(name + " " + window.label() + " " + std::string(href));
            return answer(href);
        };
        return extension;
    }
};

TEST(Navigation, HooksAreAskedInRegistrationOrderAboutTheNormalisedUrl)
{
    HookLog log;
    auto app = build_memory_app({
        log.hook("first", [](auto) { return true; }),
        named_extension("no-hook"),
        log.hook("second", [](auto) { return true; }),
    });
    // Scheme and host become lower case, the default port 443 is dropped and "/a/../b" shrinks to
    // "/b". Hooks can therefore compare prefixes without handling other spellings of the same
    // address.
    EXPECT_TRUE(app.controls.navigate("main", "HTTPS://Example.COM:443/a/../b"));
    EXPECT_EQ(log.calls,
        (std::vector<std::string> { "first main https://example.com/b", "second main https://example.com/b" }));
    EXPECT_EQ(app.controls.page_url("main"), "https://example.com/b");
}

TEST(Navigation, FirstRefusalWinsAndLaterHooksAreNotAsked)
{
    HookLog log;
    auto app = build_memory_app({
        log.hook("guard", [](std::string_view href) { return !href.starts_with("https://evil.example"); }),
        log.hook("second", [](auto) { return true; }),
    });
    // Commits the configured page first, so there is an address that the refused navigation must
    // leave unchanged.
    app.controls.commit("main");
    EXPECT_FALSE(app.controls.navigate("main", "https://evil.example/"));
    EXPECT_EQ(log.calls, (std::vector<std::string> { "guard main https://evil.example/" }));
    EXPECT_EQ(app.controls.page_url("main"), "tandrel-app://localhost/index.html")
        << "a refused navigation keeps the page";
}

TEST(Navigation, SubFrameNavigationsAreAskedToo)
{
    HookLog log;
    auto app =
        build_memory_app({ log.hook("guard", [](std::string_view href) { return href.starts_with("tandrel-app:"); }) });
    app.controls.commit("main");
    // The last argument marks a navigation in a frame inside the page, not of the page itself.
    EXPECT_FALSE(app.controls.navigate("main", "https://ads.example/frame", false));
    EXPECT_TRUE(app.controls.navigate("main", "tandrel-app://localhost/frame.html", false));
    EXPECT_EQ(log.calls.size(), 2u);
}
// That a refused frame leaves the real web view's page alone is shown with the
// GTK backend: GtkBackend.RefusedFrameNavigationNeverReachesTheServerAndKeepsThePage.

TEST(Navigation, UnparsableUrlsAreRefusedWithoutAskingHooks)
{
    HookLog log;
    // The hook would accept anything, so a refusal here can come only from parsing.
    auto app = build_memory_app({ log.hook("guard", [](auto) { return true; }) });
    EXPECT_FALSE(app.controls.navigate("main", "not a url"));
    EXPECT_FALSE(app.controls.navigate("main", "https://exa mple.com/"));
    EXPECT_TRUE(log.calls.empty());
}

TEST(Navigation, WindowNavigateGoesThroughTheHooks)
{
    HookLog log;
    auto app = build_memory_app(
        { log.hook("guard", [](std::string_view href) { return href != "https://blocked.example/"; }) });
    EXPECT_TRUE(app.window().navigate(*weburl::parse("https://allowed.example/x")));
    EXPECT_EQ(app.controls.page_url("main"), "https://allowed.example/x");
    // The result does not tell that a hook refused: it is true here although the page stays where
    // it was. A caller that needs to know has to look at the address afterwards.
    EXPECT_TRUE(app.window().navigate(*weburl::parse("https://blocked.example/")));
    EXPECT_EQ(app.controls.page_url("main"), "https://allowed.example/x");
    EXPECT_EQ(app.window().url().value(), "https://allowed.example/x");
}

TEST(Navigation, ConfiguredAddressesResolve)
{
    struct Case {
        std::string configured;
        std::string opened;
    };
    // A path with or without a leading slash is placed under the application's own origin. A full
    // URL keeps its host and merely gains the slash of an empty path.
    for (auto const& [configured, opened] : std::vector<Case> {
             { "index.html", "tandrel-app://localhost/index.html" },
             { "/sub/page.html", "tandrel-app://localhost/sub/page.html" },
             { "https://example.com", "https://example.com/" },
         }) {
        auto context = context_with_windows();
        context.config.windows[0].url = configured;
        auto app = build_memory_app({}, {}, context);
        app.controls.commit("main");
        EXPECT_EQ(app.controls.page_url("main"), opened) << configured;
    }
}

TEST(EvalQueue, ScriptsBeforeTheFirstCommitWaitAndRunInOrder)
{
    // "one" is queued while the build is still running and "two" after it, yet both wait in the
    // same queue and keep that order.
    auto app = build_memory_app({}, [](AppHandle const& app) -> base::Result<> {
        // The setup step runs before any page has committed.
        EXPECT_TRUE(app.get_window("main")->eval("one"));
        return {};
    });
    EXPECT_TRUE(app.window().eval("two"));
    EXPECT_TRUE(app.controls.evaluated_scripts("main").empty());
    app.controls.commit("main");
    EXPECT_EQ(app.controls.evaluated_scripts("main"), (std::vector<std::string> { "one", "two" }));
    EXPECT_TRUE(app.window().eval("three"));
    EXPECT_EQ(app.controls.evaluated_scripts("main"), (std::vector<std::string> { "one", "two", "three" }));
    // Later commits find nothing held.
    app.controls.navigate("main", "https://example.com/");
    // The count stays at 3: a second page neither repeats the scripts that were held nor those run
    // directly.
    EXPECT_EQ(app.controls.evaluated_scripts("main").size(), 3u);
}

TEST(EvalQueue, AFirstCommitByNavigationAlsoRunsHeldScripts)
{
    auto app = build_memory_app();
    EXPECT_TRUE(app.window().eval("held"));
    // There is no commit call in this test: the accepted navigation is itself the first commit,
    // and it runs the script although the configured page never committed.
    EXPECT_TRUE(app.controls.navigate("main", "https://example.com/"));
    EXPECT_EQ(app.controls.evaluated_scripts("main"), (std::vector<std::string> { "held" }));
}

TEST(EvalQueue, HeldScriptsOfARefusedNavigationStayHeld)
{
    HookLog log;
    auto app = build_memory_app({ log.hook("deny", [](auto) { return false; }) });
    EXPECT_TRUE(app.window().eval("held"));
    // A refused navigation commits no page, so it must not release the queue; otherwise the script
    // would run with no page to run in.
    EXPECT_FALSE(app.controls.navigate("main", "https://example.com/"));
    EXPECT_TRUE(app.controls.evaluated_scripts("main").empty());
}
