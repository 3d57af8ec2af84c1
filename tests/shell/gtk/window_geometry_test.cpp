// Window operations that need a window manager: openbox runs on the test's own X server.
#include <mutex>
#include <thread>

#include "eventually.h"
#include "gtk_app.h"
#include "window_manager.h"

using namespace shell;
using namespace std::chrono_literals;

// Takes one real window through resizing, maximizing, minimizing and fullscreen, checking both the
// state it reports and the resize events it sends. The build callback registers the listener and
// spawns the worker that performs the steps; the main thread then stays in run until the worker
// calls exit. The listener and the final check share `resizes` under the mutex.
TEST(GtkWindowGeometry, SizesStatesAndEventsInPhysicalPixels)
{
    // Declared before the app so that it is destroyed after it, which keeps openbox running while
    // the app goes away.
    WindowManager window_manager;
    ASSERT_TRUE(window_manager.managing) << "openbox did not start";
    ASSERT_GT(window_manager.pid, 0) << "openbox is needed";
    GtkTestApp test;
    std::mutex mutex;
    std::vector<PhysicalSize> resizes;
    auto built = test.build("<!doctype html><p>geometry</p>", {}, [&](AppHandle const& app) -> base::Result<> {
        app.get_window("main")->on_window_event([&](WindowEvent const& event) {
            std::scoped_lock lock(mutex);
            if (event.kind == WindowEvent::Kind::Resized)
                resizes.push_back(event.size);
        });
        // One worker takes the steps in turn, waiting for the window manager
        // to carry out each before checking it.
        auto window = *app.get_window("main");
        app.spawn([window, app] {
            EXPECT_TRUE(
                eventually([&] { return window.inner_size().value_or(PhysicalSize {}) == PhysicalSize { 640, 480 }; }));
            EXPECT_EQ(window.scale_factor().value(), 1);
            EXPECT_TRUE(window.is_visible().value());
            EXPECT_TRUE(window.is_decorated().value());
            EXPECT_FALSE(window.available_monitors().value().empty());

            EXPECT_TRUE(window.set_size({ 800, 600 }));
            EXPECT_TRUE(
                eventually([&] { return window.inner_size().value_or(PhysicalSize {}) == PhysicalSize { 800, 600 }; }));

            EXPECT_TRUE(window.maximize());
            EXPECT_TRUE(eventually([&] { return window.is_maximized().value_or(false); }));

            EXPECT_TRUE(window.unmaximize());
            // The fallback is true here so that a failed query counts as still maximized and the
            // wait goes on; false would end it at once.
            EXPECT_TRUE(eventually([&] { return !window.is_maximized().value_or(true); }));
            EXPECT_TRUE(window.minimize());
            EXPECT_TRUE(eventually([&] { return window.is_minimized().value_or(false); }));

            EXPECT_TRUE(window.unminimize());
            EXPECT_TRUE(eventually([&] { return !window.is_minimized().value_or(true); }));

            EXPECT_TRUE(window.set_fullscreen(true));
            EXPECT_TRUE(eventually([&] { return window.is_fullscreen().value_or(false); }));
            // Ends the run below with code 0. A failed EXPECT does not leave the worker early, so
            // it still gets here.
            app.exit(0);
        });
        return {};
    });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    std::scoped_lock lock(mutex);
    // Searches the list instead of comparing it whole, since the other steps may report sizes too.
    EXPECT_NE(std::find(resizes.begin(), resizes.end(), PhysicalSize { 800, 600 }), resizes.end());
}
