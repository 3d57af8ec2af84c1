// The tray on the shell's in-memory backend: its menu, its icon, and what its
// clicks and menu choices do.
#include <tray.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <span>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "desktop_app.h"

namespace {

using Event = shell::TrayEvent;

// Counts the update checks the tray starts, and on which thread they run.
struct CheckRecorder {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool on_main_thread = false;

    desktop::TrayUpdateCheck check()
    {
        return [this](shell::AppHandle app) {
            std::scoped_lock lock(mutex);
            ++started;
            on_main_thread = on_main_thread || app.on_main_thread();
            changed.notify_all();
        };
    }
    bool wait_for(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return started >= count; });
    }
};

class Tray : public testing::Test {
protected:
    void SetUp() override
    {
        auto running = start_desktop_app(
            { .setup = [this](shell::AppHandle const& app) { return desktop::setup_tray(app, checks.check()); } });
        ASSERT_TRUE(running) << running.error().message;
        app = std::move(*running);
        ASSERT_EQ(app.controls.trays().size(), 1u);
    }

    // Hidden and minimised, as a user may have left it.
    void put_away()
    {
        auto window = app.main_window();
        ASSERT_TRUE(window->minimize());
        ASSERT_TRUE(window->hide());
        ASSERT_FALSE(app.controls.visible("main"));
        ASSERT_TRUE(app.controls.minimized("main"));
    }

    bool revealed() const
    {
        return app.controls.visible("main") && !app.controls.minimized("main") && app.controls.focused("main");
    }

    CheckRecorder checks;
    DesktopApp app;
};

TEST_F(Tray, HasTheFourEntriesAndOpensItsMenuOnlyOnTheRightButton)
{
    auto tray = app.controls.trays().front();
    auto item = [](std::string id, std::string label) {
        return *shell::menu_item(std::move(id), std::move(label), true);
    };
    shell::Menu expected { { item("open", "Open Tandrel"), item("check_update", "Check for Updates..."),
        shell::menu_separator(), item("quit", "Quit Tandrel") } };
    ASSERT_TRUE(tray.menu);
    EXPECT_EQ(*tray.menu, expected);
    EXPECT_FALSE(tray.menu->items[0].accelerator);
    EXPECT_EQ(tray.menu->items[2].kind, shell::MenuItem::Kind::Separator);
    EXPECT_FALSE(tray.menu_on_left_click);
    EXPECT_TRUE(tray.icon_is_template);
    EXPECT_FALSE(tray.tooltip);
}

TEST_F(Tray, OnlyTheReleaseOfALeftClickReveals)
{
    struct Case {
        char const* name;
        Event event;
        bool reveals;
    };
    Case const cases[] = {
        { "left release", { Event::Kind::Click, Event::Button::Left, Event::ButtonState::Up }, true },
        { "left press", { Event::Kind::Click, Event::Button::Left, Event::ButtonState::Down }, false },
        { "right release", { Event::Kind::Click, Event::Button::Right, Event::ButtonState::Up }, false },
        { "right press", { Event::Kind::Click, Event::Button::Right, Event::ButtonState::Down }, false },
        { "middle release", { Event::Kind::Click, Event::Button::Middle, Event::ButtonState::Up }, false },
        { "left double click", { Event::Kind::DoubleClick, Event::Button::Left, Event::ButtonState::Up }, false },
        { "enter", { Event::Kind::Enter, Event::Button::Left, Event::ButtonState::Up }, false },
        { "move", { Event::Kind::Move, Event::Button::Left, Event::ButtonState::Up }, false },
        { "leave", { Event::Kind::Leave, Event::Button::Left, Event::ButtonState::Up }, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        put_away();
        app.controls.tray_event(c.event);
        app.controls.run_pending();
        EXPECT_EQ(revealed(), c.reveals);
        EXPECT_EQ(app.controls.visible("main"), c.reveals);
    }
    // The page stays what it was.
    EXPECT_EQ(app.controls.page_url("main"), "tandrel-app://localhost/index.html");
    EXPECT_TRUE(app.navigations->empty());
}

TEST_F(Tray, RevealingAShownWindowChangesNothingButFocus)
{
    for (int i = 0; i < 1000; ++i)
        app.controls.tray_event({ Event::Kind::Click, Event::Button::Left, Event::ButtonState::Up });
    app.controls.run_pending();
    EXPECT_TRUE(revealed());
    EXPECT_TRUE(app.navigations->empty());
    EXPECT_FALSE(app.controls.exit_code());
}

TEST_F(Tray, OpenRevealsLikeALeftClick)
{
    put_away();
    app.controls.menu_event("open");
    EXPECT_TRUE(revealed());
    EXPECT_EQ(checks.started, 0);
}

TEST_F(Tray, CheckForUpdatesStartsADetachedCheckEachTime)
{
    app.controls.menu_event("check_update");
    app.controls.menu_event("check_update");
    ASSERT_TRUE(checks.wait_for(2));
    std::scoped_lock lock(checks.mutex);
    EXPECT_EQ(checks.started, 2);
    EXPECT_FALSE(checks.on_main_thread) << "the check ran on the event loop";
    EXPECT_FALSE(app.controls.exit_code());
}

TEST_F(Tray, QuitEndsWithStatusZeroEvenWhileTheWindowIsHidden)
{
    put_away();
    app.controls.menu_event("quit");
    EXPECT_EQ(app.controls.exit_code(), 0);
}

TEST_F(Tray, UnknownIdentifiersDoNothing)
{
    put_away();
    for (auto const* id : { "", "Open", "QUIT", "open ", "check-update", "separator" })
        app.controls.menu_event(id);
    app.controls.run_pending();
    EXPECT_FALSE(app.controls.visible("main"));
    EXPECT_FALSE(app.controls.exit_code());
    std::scoped_lock lock(checks.mutex);
    EXPECT_EQ(checks.started, 0);
}

TEST(TrayWithoutMainWindow, ClicksAndOpenDoNothing)
{
    auto running = start_desktop_app(
        { .setup = [](shell::AppHandle const& app) { return desktop::setup_tray(app, [](shell::AppHandle) { }); },
            .with_main_window = false });
    ASSERT_TRUE(running) << running.error().message;
    running->controls.tray_event({ Event::Kind::Click, Event::Button::Left, Event::ButtonState::Up });
    running->controls.menu_event("open");
    EXPECT_FALSE(running->controls.exit_code());
}

TEST(TrayFailure, IsReturnedUnchanged)
{
    auto running = start_desktop_app({
        .setup = [](shell::AppHandle const& app) { return desktop::setup_tray(app, [](shell::AppHandle) { }); },
        .before_build = [](shell::MemoryControls& controls) { controls.refuse_trays("no status area"); },
    });
    ASSERT_FALSE(running);
    EXPECT_EQ(running.error().message, "Failed to setup app: error encountered during setup hook: no status area");
}

// The bolt: one run of pixels a row, as (row, first column, last column).
struct Run {
    int row, first, last;
};
constexpr Run bolt[] = { { 2, 18, 18 }, { 3, 17, 17 }, { 4, 16, 17 }, { 5, 15, 17 }, { 6, 15, 17 }, { 7, 14, 17 },
    { 8, 13, 17 }, { 9, 13, 17 }, { 10, 12, 17 }, { 11, 11, 17 }, { 12, 10, 17 }, { 13, 10, 17 }, { 14, 9, 17 },
    { 15, 8, 23 }, { 16, 8, 15 }, { 17, 14, 21 }, { 18, 14, 21 }, { 19, 14, 20 }, { 20, 14, 19 }, { 21, 13, 18 },
    { 22, 13, 18 }, { 23, 13, 17 }, { 24, 13, 16 }, { 25, 13, 15 }, { 26, 12, 15 }, { 27, 12, 14 }, { 28, 12, 13 },
    { 29, 12, 12 }, { 30, 12, 12 } };

bool in_bolt(int row, int column)
{
    for (auto const& run : bolt) {
        if (run.row == row)
            return column >= run.first && column <= run.last;
    }
    return false;
}

using Pixel = std::array<std::uint8_t, 4>;

// A decoded 32 by 32 tray image, pixel by pixel.
struct TrayImage {
    shell::Image icon;
    Pixel at(int row, int column) const
    {
        auto const* pixel = &icon.rgba()[(row * 32 + column) * 4];
        return { pixel[0], pixel[1], pixel[2], pixel[3] };
    }
};

TrayImage decoded(std::span<std::uint8_t const> png)
{
    auto icon = shell::decode_png(png);
    EXPECT_TRUE(icon) << icon.error().message;
    if (!icon)
        return {};
    EXPECT_EQ(icon->width(), 32u);
    EXPECT_EQ(icon->height(), 32u);
    EXPECT_EQ(icon->rgba().size(), 32u * 32u * 4u);
    return { std::move(*icon) };
}

// The icon: 32 by 32, opaque white runs on transparent, one run a row.
TEST(TrayIcon, DecodesToTheLightningBolt)
{
    auto image = decoded(desktop::tray_icon_png());
    ASSERT_EQ(image.icon.rgba().size(), 32u * 32u * 4u);
    for (int row = 0; row < 32; ++row) {
        for (int column = 0; column < 32; ++column) {
            Pixel expected = in_bolt(row, column) ? Pixel { 255, 255, 255, 255 } : Pixel { 0, 0, 0, 0 };
            ASSERT_EQ(image.at(row, column), expected) << "row " << row << ", column " << column;
        }
    }
}

// The image for status areas that draw it as it is: the same bolt in white, each
// pixel around it (also at a corner) opaque and dark, nothing else drawn.
TEST(TrayIcon, OutlinedIconIsTheBoltInWhiteWithADarkOutline)
{
    auto image = decoded(desktop::tray_outlined_icon_png());
    ASSERT_EQ(image.icon.rgba().size(), 32u * 32u * 4u);
    auto touches_bolt = [](int row, int column) {
        for (int r = row - 1; r <= row + 1; ++r)
            for (int c = column - 1; c <= column + 1; ++c)
                if (in_bolt(r, c))
                    return true;
        return false;
    };
    for (int row = 0; row < 32; ++row) {
        for (int column = 0; column < 32; ++column) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
            auto pixel = image.at(row, column);
            if (in_bolt(row, column)) {
                ASSERT_EQ(pixel, (Pixel { 255, 255, 255, 255 }));
            } else if (touches_bolt(row, column)) {
                // Grey and dark enough for 15:1 against a white panel.
                ASSERT_EQ(pixel[3], 255);
                ASSERT_EQ(pixel[0], pixel[1]);
                ASSERT_EQ(pixel[1], pixel[2]);
                ASSERT_LE(pixel[0], 0x1a);
            } else {
                ASSERT_EQ(pixel[3], 0);
            }
        }
    }
}

// The symbolic icon: the bolt's edge as one path on the same 32-pixel grid, in
// one colour. A pixel's centre lies inside the path exactly where the bolt has
// that pixel.
TEST(TrayIcon, SymbolicIconIsTheBoltsOutline)
{
    std::ifstream file(TANDREL_TRAY_SYMBOLIC_ICON);
    std::string const svg { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    EXPECT_NE(svg.find(R"(viewBox="0 0 32 32")"), std::string::npos) << svg;
    std::smatch path;
    ASSERT_TRUE(std::regex_search(
        svg, path, std::regex(R"re(<path class="ColorScheme-Text" fill="currentColor" d="M([0-9 ]+)Z"/>)re")))
        << svg;
    EXPECT_EQ(svg.find("<path", path.position() + 1), std::string::npos) << "more than one path";

    struct Point {
        double x, y;
    };
    std::vector<Point> corners;
    std::istringstream numbers(path[1].str());
    for (Point corner; numbers >> corner.x >> corner.y;)
        corners.push_back(corner);
    ASSERT_GE(corners.size(), 4u);
    // Even-odd: a ray to the right crosses the edge an odd number of times.
    auto inside = [&](double x, double y) {
        bool odd = false;
        for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
            auto const& a = corners[i];
            auto const& b = corners[j];
            if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y))
                odd = !odd;
        }
        return odd;
    };
    for (int row = 0; row < 32; ++row)
        for (int column = 0; column < 32; ++column)
            ASSERT_EQ(inside(column + 0.5, row + 0.5), in_bolt(row, column)) << "row " << row << ", column " << column;
}

// Status areas that recolour templates get the white bolt; the others the
// outlined one, or the symbolic icon they may find by name.
TEST_F(Tray, SendsTheTemplateAndTheOutlinedBolt)
{
    auto tray = app.controls.trays().front();
    EXPECT_TRUE(tray.icon_is_template);
    EXPECT_EQ(tray.icon, decoded(desktop::tray_icon_png()).icon);
    ASSERT_TRUE(tray.plain_icon);
    EXPECT_EQ(*tray.plain_icon, decoded(desktop::tray_outlined_icon_png()).icon);
    EXPECT_EQ(tray.plain_icon->width(), 32u);
}

TEST(TrayIcon, BrokenImagesAreErrors)
{
    auto png = desktop::tray_icon_png();
    std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    for (auto const& bytes : { std::vector<std::uint8_t> {}, std::vector<std::uint8_t> { 'n', 'o', 't' }, truncated }) {
        auto icon = shell::decode_png(bytes);
        EXPECT_FALSE(icon);
    }
}

}
