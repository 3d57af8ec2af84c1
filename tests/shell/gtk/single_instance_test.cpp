/*
 * Runs an application inside the test process and ends it from outside, by a second launch or by a
 * signal. The setup callback passed to build() spawns the outside action, and run() then blocks
 * until a handler calls exit or the signal arrives. Spawned work must stay off the main thread,
 * since it waits for a launch that the main loop has to answer. A promise brings the second
 * launch's exit status back to the test.
 */
#include <csignal>
#include <future>

#include <sys/wait.h>
#include <unistd.h>

#include "gtk_app.h"

using namespace shell;

TEST(GtkSingleInstance, ASecondLaunchHandsItsLinksToTheRunningInstance)
{
    GtkTestApp test;
    std::vector<std::string> opened;
    Extension links;
    links.name = "links";
    links.on_open_urls = [&](AppHandle const& app, std::vector<std::string> const& urls) {
        EXPECT_TRUE(app.on_main_thread());
        opened = urls;
        app.exit(0);
    };
    std::promise<int> second_status;
    auto built = test.build("<!doctype html><p>first</p>", { links }, [&](AppHandle const& app) -> base::Result<> {
        app.spawn([&] {
            // The quotes keep the shell from treating the "?" in the link as a pattern. "--flag"
            // is there to be dropped: only the link may reach on_open_urls.
            auto command = std::string(SHELL_SECOND_LAUNCH) + " 'tandrel://open/projects/42?tab=files' --flag";
            int status = std::system(command.c_str());
            // std::system gives a wait status, whose exit code means something only after a normal
            // exit; a launch killed by a signal becomes -1.
            second_status.set_value(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        });
        return {};
    });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    // The running instance may exit before the second launch has ended, so get() waits for its
    // status.
    EXPECT_EQ(second_status.get_future().get(), 0) << "the later launch ends at once, showing nothing";
    EXPECT_EQ(opened, (std::vector<std::string> { "tandrel://open/projects/42?tab=files" }));
}

TEST(GtkSingleInstance, ASecondLaunchWithoutLinksAsksTheRunningInstanceToShowItself)
{
    GtkTestApp test;
    std::vector<AppEvent::Kind> events;
    std::promise<int> second_status;
    auto built = test.build("<!doctype html><p>first</p>", {}, [&](AppHandle const& app) -> base::Result<> {
        // Registered before the second launch is spawned, so its event cannot come too early.
        app.on_app_event([&](AppHandle const& app, AppEvent const& event) {
            EXPECT_TRUE(app.on_main_thread());
            events.push_back(event.kind);
            app.exit(0);
        });
        app.spawn([&] {
            int status = std::system(SHELL_SECOND_LAUNCH);
            second_status.set_value(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        });
        return {};
    });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    EXPECT_EQ(second_status.get_future().get(), 0);
    EXPECT_EQ(events, std::vector { AppEvent::Kind::Reopen });
}

// A desktop session ends its programs with these signals at log-out: each ends
// the application through its exit hooks, with status 0.
TEST(GtkLifecycle, LogOutSignalsEndTheApplicationInOrder)
{
    // Each signal gets an application of its own in this same process.
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signal);
        GtkTestApp test;
        int exit_hooks = 0;
        Extension hooks;
        hooks.name = "hooks";
        hooks.on_exit = [&](AppHandle const& app) {
            EXPECT_TRUE(app.on_main_thread());
            ++exit_hooks;
        };
        auto built =
            test.build("<!doctype html><p>running</p>", { hooks }, [signal](AppHandle const& app) -> base::Result<> {
                // Unhandled, each of these signals would kill the test program itself, so reaching
                // the checks below already shows that the application caught it.
                app.spawn([signal] { ::kill(::getpid(), signal); });
                return {};
            });
        ASSERT_TRUE(built) << built.error().message;
        EXPECT_EQ(test.run(), 0);
        EXPECT_EQ(exit_hooks, 1);
    }
}
