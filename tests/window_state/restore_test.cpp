/*
 * Checks how a window's saved geometry and flags are restored, kept up to date while the window
 * changes, and written at exit. Two tests call restore() directly on a StateStore filled by hand.
 * The others build an application around a ConfigHome, and most of these change the window, exit
 * and read the file back. Two builds that share one ConfigHome stand for two starts of the
 * application. Where a test depends on a recorded move or resize, run_pending() comes before the
 * save, so that the change has been handled by then.
 */
#include <window_state/store.h>

#include "window_state_app.h"

using namespace window_state;
using shell::PhysicalPosition;
using shell::PhysicalSize;

namespace {

// What a test can see of a window.
struct Seen {
    PhysicalSize size;
    PhysicalPosition position;
    bool maximized = false;
    bool visible = false;
    bool focused = false;
    bool decorated = true;
    bool fullscreen = false;
    // Lets one EXPECT_EQ cover the whole window, so a restore that touches an aspect it should
    // leave alone fails too.
    bool operator==(Seen const&) const = default;
};

// GoogleTest prints both sides through this operator when a comparison fails. Decorations are
// printed when they are missing, the other flags when they are set.
std::ostream& operator<<(std::ostream& out, Seen const& seen)
{
    return out << seen.size.width << "x" << seen.size.height << " at " << seen.position.x << "," << seen.position.y
               << (seen.maximized ? " maximized" : "") << (seen.visible ? " visible" : "")
               << (seen.focused ? " focused" : "") << (seen.decorated ? "" : " undecorated")
               << (seen.fullscreen ? " fullscreen" : "");
}

Seen seen(shell::Window const& window)
{
    // The values are positional and must follow the order of Seen's fields. Five of them are bool,
    // so a swapped pair would still compile.
    return { window.inner_size().value(), window.outer_position().value(), window.is_maximized().value(),
        window.is_visible().value(), window.is_focused().value(), window.is_decorated().value(),
        window.is_fullscreen().value() };
}

// What an untouched window of the default test context is saved as. prev_x and prev_y stay 0
// because no move has been recorded yet. Tests also use it as a valid record to alter.
WindowStateRecord configured_record()
{
    return { .width = 1400,
        .height = 900,
        .x = 100,
        .y = 50,
        .prev_x = 0,
        .prev_y = 0,
        .maximized = false,
        .visible = true,
        .decorated = true,
        .fullscreen = false };
}

}

TEST(WindowStateRestore, EachFlagRestoresItsOwnAspect)
{
    // Saved while maximised, so the position restored is the one from before.
    WindowStateRecord record { .width = 1000,
        .height = 700,
        .x = 0,
        .y = 0,
        .prev_x = 300,
        .prev_y = 200,
        .maximized = true,
        .visible = true,
        .decorated = false,
        .fullscreen = true };
    // The configured window after hide(), so it is neither visible nor focused. Each single-flag
    // case expects this state with that flag's change alone.
    Seen before { .size = { 1400, 900 }, .position = { 100, 50 } };
    struct Case {
        StateFlags flags;
        Seen expected;
    };
    auto changed = [&](auto change) {
        Seen seen = before;
        change(seen);
        return seen;
    };
    // POSITION alone already yields (300, 200) and not (0, 0), so the choice of prev_x/prev_y does
    // not depend on MAXIMIZED being among the flags. VISIBLE also gives the window the focus.
    Case cases[] = {
        { StateFlags::SIZE, changed([](Seen& s) { s.size = { 1000, 700 }; }) },
        { StateFlags::POSITION, changed([](Seen& s) { s.position = { 300, 200 }; }) },
        { StateFlags::MAXIMIZED, changed([](Seen& s) { s.maximized = true; }) },
        { StateFlags::VISIBLE, changed([](Seen& s) { s.visible = s.focused = true; }) },
        { StateFlags::DECORATIONS, changed([](Seen& s) { s.decorated = false; }) },
        { StateFlags::FULLSCREEN, changed([](Seen& s) { s.fullscreen = true; }) },
        { StateFlags::ALL, { { 1000, 700 }, { 300, 200 }, true, true, true, false, true } },
    };
    for (auto const& [flags, expected] : cases) {
        SCOPED_TRACE(static_cast<int>(flags));
        auto app = build_memory_app({}, {}, window_state_context());
        auto window = app.window();
        // Hidden first, so that showing the window without the VISIBLE flag would be noticed. Each
        // case has its own application, since a restore changes the window.
        ASSERT_TRUE(window.hide());
        StateStore store;
        store.cache = { { "main", record } };
        ASSERT_TRUE(restore(store, window, flags));
        EXPECT_EQ(seen(window), expected);
        EXPECT_EQ(store.cache.at("main"), record) << "a restore leaves the record as it was";
    }
}

TEST(WindowStateRestore, WithoutARecordTheWindowIsRecordedAsItIsAndShown)
{
    auto app = build_memory_app({}, {}, window_state_context());
    auto window = app.window();
    ASSERT_TRUE(window.hide());
    ASSERT_TRUE(window.set_decorations(false));
    // The two starts are a cache without the label and one whose record holds just the defaults,
    // which must not be applied as a window of size 0x0.
    for (auto const& start : { StateCache {}, StateCache { { "main", WindowStateRecord {} } } }) {
        StateStore store;
        store.cache = start;
        ASSERT_TRUE(restore(store, window, StateFlags::ALL));
        auto expected = configured_record();
        // The record is taken before the window is shown: it says hidden, although the window is
        // visible once restore() returns.
        expected.visible = false;
        expected.decorated = false;
        EXPECT_EQ(store.cache.at("main"), expected) << "the default record counts as no record";
        EXPECT_TRUE(window.is_visible().value());
        EXPECT_TRUE(window.is_focused().value());
        EXPECT_EQ(window.inner_size().value(), (PhysicalSize { 1400, 900 }));
        // Hidden again so that the second start begins from the same state as the first.
        ASSERT_TRUE(window.hide());
    }
}

TEST(WindowStateRestore, APositionOffEveryMonitorKeepsTheOneTheWindowSystemChose)
{
    shell::Monitor primary { .name = "primary", .position = { 0, 0 }, .size = { 1920, 1080 } };
    shell::Monitor right { .name = "right", .position = { 1920, 0 }, .size = { 2560, 1440 } };
    struct Case {
        char const* name;
        std::vector<shell::Monitor> monitors;
        PhysicalPosition saved;
        PhysicalPosition expected;
    };
    // A rejected position leaves the configured (100, 50). The saved (2500, 300) lies on the
    // second monitor, which spans x 1920 to 4480, but with the primary alone each corner is past
    // its right edge at 1920.
    Case cases[] = {
        { "on the primary monitor", { primary, right }, { 200, 100 }, { 200, 100 } },
        { "on the second monitor", { primary, right }, { 2500, 300 }, { 2500, 300 } },
        { "on a second monitor that is gone", { primary }, { 2500, 300 }, { 100, 50 } },
        { "far off every monitor", { primary, right }, { 90000, -90000 }, { 100, 50 } },
        { "no monitors at all", {}, { 200, 100 }, { 100, 50 } },
    };
    for (auto const& [name, monitors, saved, expected] : cases) {
        SCOPED_TRACE(name);
        ConfigHome home;
        auto record = configured_record();
        record.width = 1100;
        record.height = 700;
        record.x = saved.x;
        record.y = saved.y;
        home.write(state_file_with(record));
        // The restore has already happened when the build returns, so the monitors are set in the
        // callback passed to it. Setting them afterwards would be too late.
        auto app = build_window_state_app(
            window_state_context(), [&](shell::MemoryControls& controls) { controls.set_monitors(monitors); });
        EXPECT_EQ(app.window().outer_position().value(), expected);
        EXPECT_EQ(app.window().inner_size().value(), (PhysicalSize { 1100, 700 })) << "the size is restored either way";
    }
}

TEST(WindowStateRestore, GeometryIsInPhysicalPixelsThroughTheScaleFactor)
{
    ConfigHome home;
    shell::Monitor hidpi { .name = "hidpi", .position = { 0, 0 }, .size = { 3840, 2160 }, .scale_factor = 2 };
    auto scaled = [&](shell::MemoryControls& controls) {
        controls.set_monitors({ hidpi });
        controls.set_scale_factor(2);
    };
    {
        auto app = build_window_state_app(window_state_context(), scaled);
        app.exit();
    }
    // The configured 1400x900 at (100, 50) is doubled by the scale factor: 2800x1800 at (200,
    // 100).
    auto record = home.cache().at("main");
    EXPECT_EQ(record.width, 2800u);
    EXPECT_EQ(record.height, 1800u);
    EXPECT_EQ(record.x, 200);
    EXPECT_EQ(record.y, 100);

    // Restored in the same physical pixels, not the configured logical ones.
    record.width = 3000;
    record.x = 600;
    home.write(state_file_with(record));
    auto app = build_window_state_app(window_state_context(), scaled);
    // The saved numbers are applied unchanged. Scaling them once more would give 6000x3600 at
    // (1200, 200).
    EXPECT_EQ(app.window().inner_size().value(), (PhysicalSize { 3000, 1800 }));
    EXPECT_EQ(app.window().outer_position().value(), (PhysicalPosition { 600, 100 }));
}

TEST(WindowStateRestore, MovesAndResizesAreSavedAtExitAndRestoredAtTheNextStart)
{
    ConfigHome home;
    {
        auto app = build_window_state_app();
        EXPECT_FALSE(std::filesystem::exists(home.file())) << "the file is written at exit, not before";
        ASSERT_TRUE(app.window().set_position({ 400, 300 }));
        ASSERT_TRUE(app.window().set_size({ 1100, 750 }));
        app.controls.run_pending();
        app.exit();
    }
    // The move from (100, 50) to (400, 300) puts the old place in prev_x/prev_y and the new one in
    // x/y.
    WindowStateRecord expected { .width = 1100, .height = 750, .x = 400, .y = 300, .prev_x = 100, .prev_y = 50 };
    EXPECT_EQ(home.cache(), (StateCache { { "main", expected } }));

    // A second application on the same ConfigHome, built after the first one's scope has ended,
    // reads the file that the first wrote at exit.
    auto app = build_window_state_app();
    EXPECT_EQ(seen(app.window()), (Seen { { 1100, 750 }, { 400, 300 }, false, true, true, true, false }));
}

TEST(WindowStateRestore, AWindowSavedMaximisedComesBackAtItsEarlierNormalPlaceThenMaximised)
{
    ConfigHome home;
    {
        auto app = build_window_state_app();
        auto window = app.window();
        ASSERT_TRUE(window.set_position({ 400, 300 }));
        // Handled before the window is maximised, so that (400, 300) is recorded as a normal
        // place. The later move to (0, 0) then shifts it into prev_x/prev_y.
        app.controls.run_pending();
        // Maximising moves the window to the screen's corner and makes it the screen's size.
        ASSERT_TRUE(window.maximize());
        // Here maximize() sets the flag alone, so the test makes the move and the resize that go
        // with it.
        ASSERT_TRUE(window.set_position({ 0, 0 }));
        ASSERT_TRUE(window.set_size({ 1920, 1050 }));
        app.controls.run_pending();
        app.exit();
    }
    auto saved = home.cache().at("main");
    // The position follows the maximised window to (0, 0) while the size stays at 1400x900. That
    // is why a restore needs prev_x/prev_y but can use the width and height as they are.
    EXPECT_EQ(saved,
        (WindowStateRecord {
            .width = 1400, .height = 900, .x = 0, .y = 0, .prev_x = 400, .prev_y = 300, .maximized = true }));

    auto app = build_window_state_app();
    auto window = app.window();
    EXPECT_EQ(window.outer_position().value(), (PhysicalPosition { 400, 300 }));
    EXPECT_EQ(window.inner_size().value(), (PhysicalSize { 1400, 900 }));
    EXPECT_TRUE(window.is_maximized().value());
}

TEST(WindowStateRestore, AMinimisedWindowKeepsItsLastNormalGeometry)
{
    ConfigHome home;
    {
        auto app = build_window_state_app();
        auto window = app.window();
        ASSERT_TRUE(window.minimize());
        ASSERT_TRUE(window.set_position({ -32000, -32000 }));
        ASSERT_TRUE(window.set_size({ 160, 30 }));
        app.controls.run_pending();
        app.exit();
    }
    // Unlike the maximised case, the move is not recorded at all: x and y keep the configured
    // place and prev_x/prev_y stay 0.
    EXPECT_EQ(home.cache().at("main"), configured_record());
}

TEST(WindowStateRestore, AFullScreenWindowKeepsItsLastNormalGeometry)
{
    ConfigHome home;
    {
        auto app = build_window_state_app();
        auto window = app.window();
        // Full screen, the window covers the screen; the next start brings it
        // back full screen, and its normal size for when it leaves that.
        ASSERT_TRUE(window.set_fullscreen(true));
        // Position and size part ways here: the move reaches the record, but the resize to
        // 1920x1080 does not.
        ASSERT_TRUE(window.set_position({ 0, 0 }));
        ASSERT_TRUE(window.set_size({ 1920, 1080 }));
        app.controls.run_pending();
        app.exit();
    }
    // Its moves are recorded as a maximised window's are: the place before them stays in prev_x/prev_y.
    EXPECT_EQ(home.cache().at("main"),
        (WindowStateRecord {
            .width = 1400, .height = 900, .x = 0, .y = 0, .prev_x = 100, .prev_y = 50, .fullscreen = true }));
}

TEST(WindowStateRestore, AHiddenWindowIsRecordedHiddenAndOnlyItsConfigurationShowsIt)
{
    ConfigHome home;
    {
        auto app = build_window_state_app();
        ASSERT_TRUE(app.window().hide());
        app.exit();
    }
    EXPECT_FALSE(home.cache().at("main").visible);
    for (bool configured_visible : { false, true }) {
        SCOPED_TRACE(configured_visible);
        auto context = window_state_context();
        context.config.windows[0].visible = configured_visible;
        auto app = build_window_state_app(std::move(context));
        // Both cases start from the same file with visible set to false, so the difference comes
        // from the configuration alone.
        EXPECT_EQ(app.controls.visible("main"), configured_visible);
        app.app.reset();  // no exit save: the file stays as it is for the next case
    }
}

TEST(WindowStateRestore, OtherLabelsAreKeptAndAFaultyRecordDropsTheWholeFile)
{
    auto other = WindowStateRecord {
        .width = 640, .height = 480, .x = 7, .y = 8, .prev_x = 9, .prev_y = 10, .decorated = false
    };
    {
        ConfigHome home;
        // No window has the label "closed-long-ago" in this run. Its record must pass through the
        // load and the save at exit unchanged.
        home.write(serialize_state_file({ { "closed-long-ago", other }, { "main", configured_record() } }));
        auto app = build_window_state_app();
        ASSERT_TRUE(app.window().set_position({ 500, 400 }));
        app.controls.run_pending();
        app.exit();
        auto cache = home.cache();
        EXPECT_EQ(cache.at("closed-long-ago"), other);
        EXPECT_EQ(cache.at("main").x, 500);
    }
    {
        ConfigHome home;
        auto text = serialize_state_file(
            { { "closed-long-ago", other }, { "main", { .width = 1100, .height = 700, .x = 500, .y = 400 } } });
        // rfind() picks the last record's member, so just one record becomes faulty. The search
        // for the line's end starts at fullscreen + 2 to get past the line break after the comma.
        // Comma and member go together, so the text is still well-formed JSON and is refused only
        // for the missing member.
        auto fullscreen = text.rfind(",\n    \"fullscreen\"");
        text.erase(fullscreen, text.find('\n', fullscreen + 2) - fullscreen);
        home.write(text);
        ASSERT_FALSE(parse_state_file(text));
        auto app = build_window_state_app();
        EXPECT_EQ(seen(app.window()), (Seen { { 1400, 900 }, { 100, 50 }, false, true, true, true, false }))
            << "nothing was restored";
        app.exit();
        // The loss is lasting: the cache started empty, so the save at exit writes "main" alone
        // and the valid record of the other label is gone too.
        EXPECT_EQ(home.cache(), (StateCache { { "main", configured_record() } }));
    }
}

TEST(WindowStateEvents, ACloseRequestRecordsTheWindowBeforeItGoes)
{
    ConfigHome home;
    auto app = build_window_state_app(window_state_context({ "main", "second" }));
    auto second = app.window("second");
    ASSERT_TRUE(second.set_decorations(false));
    ASSERT_TRUE(second.set_fullscreen(true));
    app.controls.request_close("second");
    // The window no longer exists when the application exits, so the two flags read back below
    // must have been recorded at the close request.
    ASSERT_FALSE(app.controls.window_exists("second"));
    app.exit();
    auto record = home.cache().at("second");
    EXPECT_FALSE(record.decorated);
    EXPECT_TRUE(record.fullscreen);
    EXPECT_TRUE(home.cache().at("main").decorated);
}

TEST(WindowStateEvents, ResizesOfAMaximisedDecoratedResizableWindowAreNotRecorded)
{
    struct Case {
        char const* name;
        bool decorated;
        bool maximized;
        std::uint32_t expected_width;
    };
    // 1400 is the configured width still in the record, and 1920 is the width set below. Being
    // maximised is not enough to skip the resize: without decorations it is recorded.
    Case cases[] = {
        { "maximised for saving", true, true, 1400 },
        { "maximised but undecorated", false, true, 1920 },
        { "not maximised", true, false, 1920 },
    };
    for (auto const& [name, decorated, maximized, expected_width] : cases) {
        SCOPED_TRACE(name);
        ConfigHome home;
        auto app = build_window_state_app();
        auto window = app.window();
        ASSERT_TRUE(window.set_decorations(decorated));
        if (maximized) {
            ASSERT_TRUE(window.maximize());
        }
        ASSERT_TRUE(window.set_size({ 1920, 1050 }));
        // The resize has to be handled before the save. Otherwise the record would hold 1400 in
        // all three cases and the first would pass for the wrong reason.
        app.controls.run_pending();
        // Saved with the decorations only, so that the save itself reads no size.
        ASSERT_TRUE(app.call("save_window_state", { { "flags", static_cast<int>(StateFlags::DECORATIONS) } }));
        EXPECT_EQ(home.cache().at("main").width, expected_width);
    }
}

TEST(WindowStateRestore, HappensBeforeTheWindowIsFirstShown)
{
    std::vector<std::string> seen_at_ready;
    auto probe = named_extension("probe");
    // The hook keeps a reference to seen_at_ready, which is declared before the application and so
    // outlives it.
    probe.on_window_ready = [&](shell::Window const& window) {
        seen_at_ready.push_back(window.is_visible().value() ? "visible" : "hidden");
    };
    ConfigHome home;
    // Saved as hidden, so the window being visible at the end cannot come from the record.
    home.write(state_file_with({ .width = 1100, .height = 700, .x = 300, .y = 200, .visible = false }));
    // The probe comes after window state, so it sees the window placed but not yet shown.
    auto app = build_window_state_app(window_state_context(), [](shell::MemoryControls&) { }, { probe });
    EXPECT_EQ(seen_at_ready, std::vector<std::string> { "hidden" });
    EXPECT_TRUE(app.controls.visible("main")) << "the configuration shows it afterwards";
    EXPECT_TRUE(app.controls.focused("main"));
}
