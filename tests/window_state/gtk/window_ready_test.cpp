// The GTK backend leaves a new window unmapped until the window-ready hooks have run.
#include <thread>

#include "../../shell/gtk/gtk_app.h"

using namespace shell;
using namespace std::chrono_literals;

TEST(GtkWindowReady, HooksRunBeforeTheWindowIsMappedAndMayPlaceIt)
{
    GtkTestApp test;
    std::vector<std::string> seen_at_ready;
    Extension probe;
    probe.name = "probe";
    probe.on_window_ready = [&](Window const& window) {
        // A failed query counts as visible, so it fails the comparison with "hidden" below instead
        // of passing unnoticed.
        seen_at_ready.push_back(window.is_visible().value_or(true) ? "visible" : "hidden");
        EXPECT_TRUE(window.set_position({ 150, 120 }));
        EXPECT_TRUE(window.set_size({ 500, 400 }));
    };
    auto built = test.build("<!doctype html><p>ready</p>", { probe }, [](AppHandle const& app) -> base::Result<> {
        app.spawn([app] {
            auto window = *app.get_window("main");
            auto deadline = std::chrono::steady_clock::now() + 20s;
            // The wait ends once the window is both visible and 500x400, or after 20 seconds. The
            // exit code is 0 either way, so a timeout shows in the checks after run(), not in its
            // result.
            while (!(window.is_visible().value_or(false)
                       && window.inner_size().value_or(PhysicalSize {}) == PhysicalSize { 500, 400 })
                && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(50ms);
            app.exit(0);
        });
        return {};
    });
    ASSERT_TRUE(built) << built.error().message;
    // Checked before run(), so the hook must already have run, and just once, by the time the
    // build returns.
    EXPECT_EQ(seen_at_ready, std::vector<std::string> { "hidden" });
    EXPECT_EQ(test.run(), 0);
    auto window = *test.app->handle().get_window("main");
    EXPECT_TRUE(window.is_visible().value_or(false)) << "shown afterwards, as configured";
    EXPECT_EQ(window.inner_size().value_or(PhysicalSize {}), (PhysicalSize { 500, 400 }));
}
