/*
 * Checks how an application is put together from a context, extensions and a setup step, on a
 * backend held in memory. The tests record the callbacks in a local list or flag and compare it
 * after the build, which fixes the order: extensions are initialised as registered, configured
 * windows become ready, then setup runs. Failures in an extension, in setup or in the window
 * labels must come back as an error from the build. The last two tests cover the rule for
 * extension names and the folders derived from the identifier.
 */
#include <gtest/gtest.h>

#include <shell/app.h>
#include <shell/testing/memory_backend.h>

#include "../../support/scoped_env.h"
#include "../memory_app.h"

using namespace shell;

TEST(Builder, InitialisesExtensionsInOrderWithTheirSections)
{
    std::vector<std::string> calls;
    auto recording = [&](std::string name) {
        auto extension = named_extension(name);
        // The name is captured by copy because the lambda outlives this call of recording; the
        // list is captured by reference and so is declared before the application.
        extension.initialize = [&calls, name](AppHandle const&, nlohmann::json const* section) -> base::Result<> {
            calls.push_back(name + ":" + (section ? section->dump() : "none"));
            return {};
        };
        return extension;
    };
    auto context = context_with_windows();
    context.config.extensions["deep-link"] = { { "desktop", { { "schemes", { "tandrel" } } } } };
    // A section that belongs to no registered extension leads to no initialise call.
    context.config.extensions["unregistered"] = { { "x", 1 } };
    auto app =
        build_memory_app({ recording("navigation-guard"), recording("deep-link"), recording("updater") }, {}, context);
    // Each extension sees its own section without the surrounding key, and a null pointer,
    // recorded as "none", when the configuration has no section for it.
    EXPECT_EQ(calls,
        (std::vector<std::string> {
            "navigation-guard:none",
            R"(deep-link:{"desktop":{"schemes":["tandrel"]}})",
            "updater:none",
        }));
}

TEST(Builder, InitialisationFailureStopsTheBuildBeforeLaterExtensions)
{
    auto failing = named_extension("first");
    failing.initialize = [](AppHandle const&, nlohmann::json const*) -> base::Result<> {
        return base::fail("bad section");
    };
    // Stays false only if the build stops at the first error, since "second" is registered after
    // the failing extension.
    bool later_initialised = false;
    auto later = named_extension("second");
    later.initialize = [&](AppHandle const&, nlohmann::json const*) -> base::Result<> {
        later_initialised = true;
        return {};
    };
    auto [backend, controls] = make_memory_backend();
    auto app = Builder(std::move(backend)).extension(failing).extension(later).build(context_with_windows());
    ASSERT_FALSE(app);
    EXPECT_NE(app.error().message.find("bad section"), std::string::npos);
    EXPECT_FALSE(later_initialised);
}

TEST(Builder, CreatesConfiguredWindowsThenCallsWindowReadyThenSetup)
{
    std::vector<std::string> calls;
    auto context = context_with_windows({ "main", "other", "later" });
    // The window stays in the configuration but is not created by the build, so setup counts 2
    // windows out of 3 and finds no "later".
    context.config.windows[2].create = false;
    auto ready = named_extension("ready");
    ready.on_window_ready = [&](Window const& window) { calls.push_back("ready " + window.label()); };
    auto app = build_memory_app(
        { ready },
        [&](AppHandle const& app) -> base::Result<> {
            // Setup may rely on the windows: by the time it runs they can be looked up and their
            // ready hooks have been called.
            calls.push_back("setup, windows: " + std::to_string(app.windows().size()));
            EXPECT_TRUE(app.get_window("main"));
            EXPECT_FALSE(app.get_window("later"));
            return {};
        },
        context);
    EXPECT_EQ(calls, (std::vector<std::string> { "ready main", "ready other", "setup, windows: 2" }));
    EXPECT_TRUE(app.controls.visible("main"));
}

TEST(Builder, SetupErrorFailsTheBuildWithTheSetupMessage)
{
    auto [backend, controls] = make_memory_backend();
    auto app = Builder(std::move(backend))
                   .setup([](AppHandle const&) -> base::Result<> { return base::fail("no tray"); })
                   .build(context_with_windows());
    ASSERT_FALSE(app);
    // The whole text is compared: the setup step's own message comes last, after a fixed prefix.
    EXPECT_EQ(app.error().message, "Failed to setup app: error encountered during setup hook: no tray");
}

TEST(Builder, DuplicateWindowLabelsFailTheBuild)
{
    auto [backend, controls] = make_memory_backend();
    auto app = Builder(std::move(backend)).build(context_with_windows({ "main", "main" }));
    ASSERT_FALSE(app);
    // The error has to name the label that occurs twice.
    EXPECT_NE(app.error().message.find("main"), std::string::npos);
}

TEST(Builder, ExtensionNames)
{
    struct Case {
        std::string name;
        bool valid;
    };
    // Lower-case letters, digits and hyphens pass; an empty name, a capital, a space, an
    // underscore or a colon is refused.
    for (auto const& [name, valid] : std::vector<Case> {
             { "navigation-guard", true },
             { "window-state", true },
             { "x2", true },
             { "", false },
             { "Deep-link", false },
             { "deep link", false },
             { "deep_link", false },
             { "plugin:shell", false },
         }) {
        EXPECT_EQ(build_extension(named_extension(name)).has_value(), valid) << name;
    }
}

TEST(Builder, UserFoldersAreNamedAfterTheIdentifier)
{
    auto app = build_memory_app();
    // The variables are set after the application is built, so the folders must be worked out when
    // asked for. An absolute XDG path is used as it is; a relative one counts as not set, like the
    // missing cache variable, and the folder falls back to its usual place under HOME.
    ScopedEnv config_home("XDG_CONFIG_HOME", "/tmp/config-home");
    ScopedEnv data_home("XDG_DATA_HOME", "relative/is/ignored");
    ScopedEnv home("HOME", "/tmp/home");
    ScopedEnv cache_home("XDG_CACHE_HOME", nullptr);
    EXPECT_EQ(app.handle().config_dir().value(), "/tmp/config-home/com.example.test");
    EXPECT_EQ(app.handle().data_dir().value(), "/tmp/home/.local/share/com.example.test");
    EXPECT_EQ(app.handle().cache_dir().value(), "/tmp/home/.cache/com.example.test");
}
