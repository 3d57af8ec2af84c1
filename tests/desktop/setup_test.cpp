// The setup step and the extension order, on the shell's in-memory backend.
#include <setup.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <extensions.h>
#include <page_global.h>
#include <service.h>
#include <shell/testing/memory_backend.h>

#include "../shell/earlier_tasks.h"
#include "../support/scoped_env.h"
#include "desktop_app.h"

namespace {

// The start-up checks the setup step starts, counted instead of run.
struct StartupChecks {
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);

    desktop::SetupSteps steps() const
    {
        return {
            .startup_check = [started = started](shell::AppHandle) { ++*started; },
            .tray_check = [](shell::AppHandle) {},
        };
    }
    // Tasks run on workers: wait a bounded while for the count to arrive.
    int wait_for(int count) const
    {
        for (int i = 0; i < 3000 && *started < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return *started;
    }
};

struct RunningApp {
    std::unique_ptr<shell::App> app;
    shell::MemoryControls controls;
};

// The application with the setup step, or without it (`checks` empty) for a
// test that runs the step itself.
base::Result<RunningApp> start(std::vector<shell::Extension> extensions, bool with_main_window = true,
    std::optional<StartupChecks> checks = StartupChecks {},
    std::function<void(shell::MemoryControls&)> before_build = {})
{
    auto [backend, controls] = shell::make_memory_backend();
    if (before_build)
        before_build(controls);
    shell::Builder builder(std::move(backend));
    for (auto& extension : extensions)
        builder.extension(std::move(extension));
    if (checks)
        builder.setup(desktop::make_setup(checks->steps()));
    // Another version than the default, as a release build would have.
    auto context = desktop_context(with_main_window);
    context.config.version = "2.3.4-beta.1";
    auto app = TRY(std::move(builder).build(std::move(context)));
    return RunningApp { std::move(app), controls };
}

class Setup : public testing::Test {
protected:
    ScopedEnv base_url { "TANDREL_BASE_URL", "http://127.0.0.1:8080/it's" };
};

TEST_F(Setup, HandsThePageGlobalToTheStartPageWhenItCommits)
{
    auto running = start({});
    ASSERT_TRUE(running) << running.error().message;
    auto& controls = running->controls;
    EXPECT_TRUE(controls.evaluated_scripts("main").empty());

    controls.commit("main");
    auto scripts = controls.evaluated_scripts("main");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0], desktop::page_global_script("http://127.0.0.1:8080/it's", "2.3.4-beta.1"));

    // Later pages do not get it again.
    ASSERT_TRUE(controls.navigate("main", "https://" + std::string(desktop::service_domain) + "/dashboard"));
    EXPECT_EQ(controls.evaluated_scripts("main").size(), 1u);
}

TEST_F(Setup, CloseRequestsHideTheMainWindowAndTheAppKeepsRunning)
{
    auto running = start({});
    ASSERT_TRUE(running) << running.error().message;
    auto& controls = running->controls;
    controls.commit("main");
    ASSERT_TRUE(controls.visible("main"));

    for (int i = 0; i < 3; ++i) {
        controls.request_close("main");
        controls.run_pending();
        EXPECT_TRUE(controls.window_exists("main"));
        EXPECT_FALSE(controls.visible("main"));
        EXPECT_FALSE(controls.exit_code());
        // Shown again, it still holds the same page.
        auto window = running->app->handle().get_window("main");
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->show());
        controls.run_pending();
        EXPECT_TRUE(controls.visible("main"));
    }
    EXPECT_EQ(controls.page_url("main"), "tandrel-app://localhost/index.html");
}

TEST_F(Setup, FailsWithoutAMainWindow)
{
    auto running = start({}, false);
    ASSERT_FALSE(running);
    EXPECT_NE(running.error().message.find("main window"), std::string::npos) << running.error().message;
}

TEST(Extensions, AreRegisteredInTheirFixedOrder)
{
    auto extensions = desktop::startup_extensions("https://tandrel.app");
    ASSERT_TRUE(extensions) << extensions.error().message;
    std::vector<std::string> names;
    for (auto const& extension : *extensions)
        names.push_back(extension.name);
    EXPECT_EQ(
        names, (std::vector<std::string> { "navigation-guard", "shell", "window-state", "deep-link", "updater" }));
    EXPECT_TRUE(extensions->front().on_navigation);
}

// The guard is the first hook asked, for top-level pages and frames alike.
TEST_F(Setup, TheGuardKeepsTheMainWindowOnTheServiceAndTheBaseUrl)
{
    ScopedEnv plain_base_url("TANDREL_BASE_URL", "http://127.0.0.1:8080");
    auto extensions = desktop::startup_extensions("http://127.0.0.1:8080");
    ASSERT_TRUE(extensions);
    auto running = start(std::move(*extensions));
    ASSERT_TRUE(running) << running.error().message;
    auto& controls = running->controls;
    controls.commit("main");

    testing::internal::CaptureStderr();
    EXPECT_TRUE(controls.navigate("main", "http://127.0.0.1:8080/dashboard"));
    EXPECT_FALSE(controls.navigate("main", "http://localhost:8080/elsewhere", false));
    EXPECT_FALSE(controls.navigate("main", "https://evil.example/"));
    EXPECT_TRUE(controls.navigate("main", "tandrel-app://localhost/index.html"));
    std::string output = testing::internal::GetCapturedStderr();

    EXPECT_EQ(output,
        "[nav-guard] blocked: http://localhost:8080/elsewhere\n"
        "[nav-guard] blocked: https://evil.example/\n");
    EXPECT_EQ(controls.page_url("main"), "tandrel-app://localhost/index.html");
}

TEST_F(Setup, StartsTheTrayTheLinkListenerAndOneStartUpCheck)
{
    StartupChecks checks;
    auto running = start({}, true, checks);
    ASSERT_TRUE(running) << running.error().message;
    auto& controls = running->controls;
    controls.commit("main");
    EXPECT_EQ(controls.trays().size(), 1u);
    EXPECT_EQ(checks.wait_for(1), 1);

    // The listener hands delivered links to the main window.
    auto window = running->app->handle().get_window("main");
    ASSERT_TRUE(window->hide());
    running->app->handle().emit("deep-link://new-url", R"(["tandrel://open/projects/42"])");
    EXPECT_EQ(controls.page_url("main"), "http://127.0.0.1:8080/it's/projects/42");
    EXPECT_TRUE(controls.visible("main"));
}

TEST_F(Setup, ALaterLaunchWithoutLinksRevealsTheHiddenWindow)
{
    auto running = start({});
    ASSERT_TRUE(running) << running.error().message;
    auto& controls = running->controls;
    controls.commit("main");
    controls.request_close("main");
    ASSERT_FALSE(controls.visible("main"));
    ASSERT_TRUE(running->app->handle().get_window("main")->minimize());

    controls.reopen();
    EXPECT_TRUE(controls.visible("main"));
    EXPECT_FALSE(controls.minimized("main"));
    EXPECT_TRUE(controls.focused("main"));
    EXPECT_EQ(controls.page_url("main"), "tandrel-app://localhost/index.html");
}

TEST_F(Setup, ATrayThatCannotBeMadeEndsTheSetupBeforeAnythingElseStarts)
{
    StartupChecks checks;
    auto running =
        start({}, true, checks, [](shell::MemoryControls& controls) { controls.refuse_trays("no session bus"); });
    ASSERT_FALSE(running);
    EXPECT_EQ(running.error().message, "Failed to setup app: error encountered during setup hook: no session bus");

    // Run on an application that goes on, the step stops at the tray: once
    // every task spawned meanwhile has ended, no start-up check has started.
    auto refusing = [](shell::MemoryControls& controls) { controls.refuse_trays("no session bus"); };
    auto without_setup = start({}, true, std::nullopt, refusing);
    ASSERT_TRUE(without_setup) << without_setup.error().message;
    auto set_up = desktop::setup_with(without_setup->app->handle(), checks.steps());
    ASSERT_FALSE(set_up);
    EXPECT_EQ(set_up.error().message, "no session bus");
    wait_for_earlier_tasks(without_setup->app->handle());
    EXPECT_EQ(*checks.started, 0);
}

}
