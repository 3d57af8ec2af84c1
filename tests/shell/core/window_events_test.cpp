/*
 * Checks how window events travel on the in-memory backend. A close request goes first to the
 * extensions' hooks, in the order the extensions were given, and then to the window's own
 * handlers; any of them may prevent the close. If nobody does, the window is destroyed, and losing
 * the last window ends the application with code 0. Close events arrive during the call itself,
 * while moves, resizes and focus changes wait for the event loop.
 */
#include <gtest/gtest.h>

#include "../memory_app.h"

using namespace shell;
using Kind = WindowEvent::Kind;

TEST(WindowEvents, APreventedCloseKeepsTheWindowAndItsPage)
{
    auto app = build_memory_app();
    app.controls.commit("main");
    int close_requests = 0;
    // The handler holds its own Window handle, by value, and hides the window in the middle of the
    // close request.
    app.window().on_window_event([&, window = app.window()](WindowEvent const& event) {
        if (event.kind != Kind::CloseRequested)
            return;
        ++close_requests;
        event.prevent_close();
        EXPECT_TRUE(window.hide());
    });
    app.controls.request_close("main");
    // The window is already hidden by now, yet a second request must reach the handler again, as
    // preventing one close does not cover the next.
    app.controls.request_close("main");
    EXPECT_EQ(close_requests, 2);
    EXPECT_TRUE(app.controls.window_exists("main"));
    EXPECT_FALSE(app.controls.visible("main"));
    // The page must still be loaded, so that showing the window again brings back the same page.
    EXPECT_EQ(app.controls.page_url("main"), "tandrel-app://localhost/index.html");
    EXPECT_FALSE(app.controls.exit_code());
    EXPECT_TRUE(app.window().show());
    EXPECT_TRUE(app.controls.visible("main"));
}

TEST(WindowEvents, ExtensionHooksSeeEventsBeforeWindowHandlers)
{
    std::vector<std::string> calls;
    auto a = named_extension("a");
    a.on_window_event = [&](Window const& window, WindowEvent const& event) {
        if (event.kind == Kind::CloseRequested)
            calls.push_back("a " + window.label());
    };
    auto b = named_extension("b");
    b.on_window_event = [&](Window const&, WindowEvent const& event) {
        if (event.kind == Kind::CloseRequested) {
            calls.push_back("b");
            event.prevent_close();
        }
    };
    // Preventing the close does not stop the event: "b" prevents it, and the window's handler
    // still runs afterwards and can see that in close_prevented.
    auto app = build_memory_app({ a, b });
    app.window().on_window_event([&](WindowEvent const& event) {
        if (event.kind == Kind::CloseRequested)
            calls.push_back(event.close_prevented ? "handler sees prevented" : "handler");
    });
    app.controls.request_close("main");
    EXPECT_EQ(calls, (std::vector<std::string> { "a main", "b", "handler sees prevented" }));
    EXPECT_TRUE(app.controls.window_exists("main"));
}

TEST(WindowEvents, AnUnpreventedCloseDestroysTheWindow)
{
    auto app = build_memory_app({}, {}, context_with_windows({ "main", "second" }));
    std::vector<Kind> events;
    auto second = app.window("second");
    second.on_window_event([&](WindowEvent const& event) { events.push_back(event.kind); });
    EXPECT_TRUE(second.close());
    // Both events are in by the time close() returns, without run_pending(), and the request comes
    // before the destruction.
    EXPECT_EQ(events, (std::vector<Kind> { Kind::CloseRequested, Kind::Destroyed }));
    EXPECT_FALSE(app.controls.window_exists("second"));
    // The label no longer finds a window, while the older handle stays usable and reports failure
    // from its calls.
    EXPECT_FALSE(app.handle().get_window("second"));
    EXPECT_FALSE(second.show()) << "a handle to a closed window fails";
    EXPECT_FALSE(app.controls.exit_code()) << "another window is still open";

    app.controls.request_close("main");
    EXPECT_EQ(app.controls.exit_code(), 0) << "closing the last window ends the application";
}

TEST(WindowEvents, MovesResizesAndFocusArriveAsEvents)
{
    auto app = build_memory_app({}, {}, context_with_windows({ "main", "second" }));
    std::vector<std::string> seen;
    // Each kind of event carries its own data: position for a move, size for a resize and the
    // focused flag for a focus change.
    app.window().on_window_event([&](WindowEvent const& event) {
        if (event.kind == Kind::Moved)
            seen.push_back("moved " + std::to_string(event.position.x) + "," + std::to_string(event.position.y));
        if (event.kind == Kind::Resized)
            seen.push_back("resized " + std::to_string(event.size.width) + "x" + std::to_string(event.size.height));
        if (event.kind == Kind::Focused)
            seen.push_back(event.focused ? "focused" : "unfocused");
    });
    auto window = app.window();
    ASSERT_TRUE(window.set_position({ 10, -20 }));
    ASSERT_TRUE(window.set_size({ 1024, 680 }));
    // Focusing the other window takes the focus away from "main". The handler is registered on
    // "main" alone, so it records "unfocused" and nothing about the window that gained the focus.
    ASSERT_TRUE(app.window("second").set_focus());
    EXPECT_TRUE(seen.empty()) << "events come from the event loop, not from inside the request";
    app.controls.run_pending();
    // The events arrive in the order in which the requests were made.
    EXPECT_EQ(seen, (std::vector<std::string> { "moved 10,-20", "resized 1024x680", "unfocused" }));
    EXPECT_EQ(window.outer_position().value(), (PhysicalPosition { 10, -20 }));
    EXPECT_EQ(window.inner_size().value(), (PhysicalSize { 1024, 680 }));
    EXPECT_FALSE(window.is_focused().value());
    EXPECT_TRUE(app.controls.focused("second"));
}
