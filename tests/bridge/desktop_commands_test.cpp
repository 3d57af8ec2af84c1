// The page commands about the desktop around the app, on the in-memory
// backend: base folders (path), the application's events (app), the monitor
// at a point, the pointer and the colour scheme (window), and the inspector
// (webview). Each gets its table of hostile arguments.
#include <scoped_env.h>
#include <temporary_directory.h>

#include "page_calls.h"

namespace {

using namespace page_calls;

// Most calls below are sent with this address as their page, while a call that passes no url to
// `outcome` comes from `start_page`, so the commands are exercised from both.
std::string const service_domain_page = service_page;

// The tests keep one order: environment variables first, then `build()`, then the settings on
// `app.controls` and the calls. The controls belong to the built app, so nothing can be set on
// them earlier.
class DesktopCommands : public Dispatch {
protected:
    // What a call answers, as the page would see it: its value, or "error: <text>".
    std::string outcome(std::uint64_t id, std::string const& key, json args, std::string const& url = start_page)
    {
        // The id ties the call to its answer, so each call within a test takes a number of its
        // own; the loops use the row index and single calls use numbers beyond the table.
        call(id, key, std::move(args), url);
        auto result = answer(id);
        // A value comes back as JSON text, so a string keeps its quotes: the folder /a reads "/a"
        // with the quotes included. An error is bare text starting with `error: `, which is not
        // valid JSON, so the two can't be mistaken for each other.
        return result ? result->dump() : "error: " + result.error().message;
    }

    std::vector<std::string> scripts() { return app.controls.evaluated_scripts("main"); }
};

// The tables of arguments share this row. A test that sends one command throughout leaves `key`
// empty and names the command in its loop.
struct Case {
    std::string key;
    json args;
    std::string expected;  // the answer as JSON text, or "error: <text>"
};

// Every base folder by its number, in private XDG folders.
TEST_F(DesktopCommands, ResolveDirectoryAnswersEachBaseFolder)
{
    // Declared before the variables that point into it, so it is destroyed after them: locals go
    // in reverse order, and the folder outlives every `ScopedEnv` that names it.
    TemporaryDirectory home;
    auto h = home.path().string();
    ScopedEnv home_env("HOME", h.c_str());
    // Cache, config and data get different folder names, so an answer taken from the wrong
    // variable fails the comparison instead of matching by chance.
    ScopedEnv cache("XDG_CACHE_HOME", (h + "/c").c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (h + "/cf").c_str());
    ScopedEnv data("XDG_DATA_HOME", (h + "/d").c_str());
    ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/4242");
    ScopedEnv temp("TMPDIR", "/var/tmp");
    build();
    // These seven folders come from the backend's controls, not from environment variables, so
    // they are set after `build()`. Template is left out here.
    std::vector<std::pair<shell::UserFolder, std::string>> user_folders { { shell::UserFolder::Audio, h + "/Music" },
        { shell::UserFolder::Document, h + "/Documents" }, { shell::UserFolder::Download, h + "/Downloads" },
        { shell::UserFolder::Picture, h + "/Pictures" }, { shell::UserFolder::Public, h + "/Public" },
        { shell::UserFolder::Video, h + "/Videos" }, { shell::UserFolder::Desktop, h + "/Desktop" } };
    for (auto const& [kind, folder] : user_folders)
        app.controls.set_user_folder(kind, folder);
    // On Linux this link leads to the running binary, here the test program itself, so its parent
    // is the folder expected for number 19.
    auto executable = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    std::string const app_folder = "com.tandrel.desktop";

    // Several numbers share a folder: 4 and 5 both give the data folder, 14 and 15 both give the
    // app's folder inside it. The table has no row for 11 or for 23; 23 is the Template folder,
    // which the next test expects to fail.
    std::vector<std::pair<int, std::string>> cases {
        { 1, h + "/Music" },
        { 2, h + "/c" },
        { 3, h + "/cf" },
        { 4, h + "/d" },
        { 5, h + "/d" },
        { 6, h + "/Documents" },
        { 7, h + "/Downloads" },
        { 8, h + "/Pictures" },
        { 9, h + "/Public" },
        { 10, h + "/Videos" },
        { 12, "/var/tmp" },
        { 13, h + "/cf/" + app_folder },
        { 14, h + "/d/" + app_folder },
        { 15, h + "/d/" + app_folder },
        { 16, h + "/c/" + app_folder },
        { 17, h + "/d/" + app_folder + "/logs" },
        { 18, h + "/Desktop" },
        { 19, executable },
        { 20, h + "/d/fonts" },
        { 21, h },
        { 22, "/run/user/4242" },
    };
    // The 21 rows use ids 0 to 20, which leaves 100 free for the joined path after the loop.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto [number, expected] = cases[i];
        EXPECT_EQ(outcome(i, "plugin:path|resolve_directory", { { "directory", number } }, service_domain_page),
            json(expected).dump())
            << "directory " << number;
    }
    // A path joins under the folder and is normalised.
    EXPECT_EQ(
        outcome(100, "plugin:path|resolve_directory", { { "directory", 14 }, { "path", "notes/./a/../today.txt" } }),
        json(h + "/d/" + app_folder + "/notes/today.txt").dump());
}

// A folder the desktop does not define is an error that names it, never the home folder.
TEST_F(DesktopCommands, UndefinedFoldersAreErrorsThatNameThem)
{
    // The variable is set, but to a relative path. That has to count as no runtime folder at all,
    // or answers would depend on the folder the process was started in.
    ScopedEnv relative("XDG_RUNTIME_DIR", "run/user");
    build();
    EXPECT_EQ(outcome(1, "plugin:path|resolve_directory", { { "directory", 23 } }),
        "error: cannot resolve the Template folder: the desktop defines no Template folder (XDG_TEMPLATES_DIR in "
        "user-dirs.dirs)");
    // The text says "not set to an absolute path", so the one message covers a missing variable as
    // well as the relative value used here.
    EXPECT_EQ(outcome(2, "plugin:path|resolve_directory", { { "directory", 22 } }),
        "error: cannot resolve the Runtime folder: the session defines no runtime folder (XDG_RUNTIME_DIR is not set "
        "to an absolute path)");
}

TEST_F(DesktopCommands, ResolveMakesAnAbsolutePathFromTheStartFolder)
{
    build();
    // Relative parts hang on the process's current folder, so the expected texts are computed from
    // it and the test passes wherever it is started.
    auto start = std::filesystem::current_path();
    // Parts are joined left to right, then normalised: "/a/b" with "../c" is /a/c, and "./d.txt"
    // adds d.txt. An absolute part starts afresh, so "/a" is dropped once "/etc" follows. "notes"
    // with "x/.." keeps a trailing slash, as `lexically_normal` does when a ".." removes the last
    // name. An empty list gives the start folder itself.
    std::vector<Case> cases {
        { "", { "/a/b", "../c", "./d.txt" }, json("/a/c/d.txt").dump() },
        { "", { "/a", "/etc", "x" }, json("/etc/x").dump() },
        { "", { "notes", "x/.." }, json((start / "notes/").lexically_normal().string()).dump() },
        { "", json::array(), json(start.lexically_normal().string()).dump() },
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(outcome(i, "plugin:path|resolve", { { "paths", cases[i].args } }), cases[i].expected) << i;
}

// What a page sends is hostile: every argument is checked and named.
TEST_F(DesktopCommands, HostileArgumentsAreRefusedNamingTheArgument)
{
    build();
    json many = json::array();
    for (int i = 0; i < 100000; ++i)
        many.push_back("p");
    // One slash and 1,048,576 letters, far beyond what a file system takes as one name. The table
    // expects it back unchanged, so resolving must work on the text alone and not ask the disk.
    std::string long_path = "/" + std::string(1 << 20, 'x');
    // The rows separate kinds of refusal. "14" and 14.5 are not whole numbers; 0, -14 and
    // 18446744073709551615 are, but lie outside 1 to 23. The last is the largest unsigned 64-bit
    // value and would turn into -1 if narrowed to a signed one before the check. Likewise 1e300
    // has to be refused before any conversion to an integer, which would be undefined. An absent
    // `handler` gets the same text as one of the wrong type, whereas an absent `id` is reported as
    // missing.
    std::vector<Case> cases {
        { "plugin:path|resolve_directory", json::object(), "error: missing argument `directory`" },
        { "plugin:path|resolve_directory", { { "directory", "14" } },
            "error: argument `directory` must be a whole number from 1 to 23" },
        { "plugin:path|resolve_directory", { { "directory", 14.5 } },
            "error: argument `directory` must be a whole number from 1 to 23" },
        { "plugin:path|resolve_directory", { { "directory", 0 } },
            "error: invalid argument `directory`: it names no base folder (they are 1 to 23)" },
        { "plugin:path|resolve_directory", { { "directory", -14 } },
            "error: invalid argument `directory`: it names no base folder (they are 1 to 23)" },
        { "plugin:path|resolve_directory", { { "directory", 18446744073709551615ull } },
            "error: invalid argument `directory`: it names no base folder (they are 1 to 23)" },
        { "plugin:path|resolve_directory", { { "directory", 14 }, { "path", 5 } },
            "error: argument `path` must be a text" },
        { "plugin:path|resolve_directory", { { "directory", 14 }, { "path", "/etc/passwd" } },
            "error: invalid argument `path`: it must be relative to the folder, not absolute" },
        { "plugin:path|resolve", json::object(), "error: missing argument `paths`" },
        { "plugin:path|resolve", { { "paths", "a" } }, "error: argument `paths` must be a list of texts" },
        { "plugin:path|resolve", { { "paths", { "a", 1 } } }, "error: argument `paths` must be a list of texts" },
        { "plugin:path|resolve", { { "paths", { long_path } } }, json(long_path).dump() },
        { "plugin:app|register_listener", json::object(), "error: missing argument `event`" },
        { "plugin:app|register_listener", { { "event", 1 }, { "handler", 1 } },
            "error: argument `event` must be a text" },
        { "plugin:app|register_listener", { { "event", "quit" }, { "handler", 1 } },
            "error: invalid argument `event`: the application has no event \"quit\" (it has \"reopen\" and "
            "\"theme-changed\")" },
        { "plugin:app|register_listener", { { "event", "reopen" } },
            "error: argument `handler` must be a whole number" },
        { "plugin:app|register_listener", { { "event", "reopen" }, { "handler", "1" } },
            "error: argument `handler` must be a whole number" },
        { "plugin:app|remove_listener", { { "event", "reopen" } }, "error: missing argument `id`" },
        { "plugin:app|remove_listener", { { "event", "reopen" }, { "id", -1 } },
            "error: argument `id` must be a whole number" },
        { "plugin:app|remove_listener", { { "event", "reopen" }, { "id", 12345 } },
            "error: invalid argument `id`: this page has no listener 12345 for \"reopen\"" },
        { "plugin:window|monitor_from_point", json::object(), "error: missing argument `x`" },
        { "plugin:window|monitor_from_point", { { "x", 1 } }, "error: missing argument `y`" },
        { "plugin:window|monitor_from_point", { { "x", "1" }, { "y", 1 } }, "error: argument `x` must be a number" },
        { "plugin:window|monitor_from_point", { { "x", 1e300 }, { "y", 1 } },
            "error: invalid argument `x`: it is outside the desktop's coordinates" },
        { "plugin:window|monitor_from_point", { { "x", 1 }, { "y", -1e12 } },
            "error: invalid argument `y`: it is outside the desktop's coordinates" },
        { "plugin:window|monitor_from_point", { { "x", 1 }, { "y", 1 }, { "label", "gone" } },
            "error: window not found: gone" },
        { "plugin:window|theme", { { "label", 7 } }, "error: argument `label` must be a text" },
        { "plugin:window|theme", { { "label", std::string(100000, 'w') } },
            "error: window not found: " + std::string(100000, 'w') },
        { "plugin:webview|internal_toggle_devtools", json::object(),
            "error: developer tools are not available in this build" },
    };
    // The key and the row index are printed on failure because many rows share a command and even
    // an expected text.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(outcome(i, cases[i].key, cases[i].args, service_domain_page), cases[i].expected)
            << cases[i].key << " " << i;
    // 100,000 parts make one path.
    std::string joined = std::filesystem::current_path().string();
    // The expected path is built by plain appending, independent of the path joining under test.
    for (int i = 0; i < 100000; ++i)
        joined += "/p";
    EXPECT_EQ(outcome(1000, "plugin:path|resolve", { { "paths", many } }), json(joined).dump());
    // Ill-formed UTF-8 never reaches a command: the message is not JSON.
    call(1001,
        std::string(R"({"cmd": "plugin:app|register_listener", "args": {"event": "re)") + "\xff\xfe"
            + R"(open", "handler": 1}})");
    // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8. They sit inside an otherwise
    // well-formed call, so the refusal is of the whole message and names no argument.
    EXPECT_EQ(answer(1001).error().message, "invalid call: the message is not JSON");
}

// "reopen" and "theme-changed" reach the page's handlers until it removes
// them or the page goes; the window's own "theme-changed" reaches its
// event listeners.
TEST_F(DesktopCommands, AppListenersHearTheApplicationsEventsUntilRemovedOrThePageGoes)
{
    build();
    app.controls.commit("main");
    // Handlers 4, 5 and 6 differ from the call ids 1, 2 and 3, so a delivered script shows which
    // registration it belongs to. The first two listen to the application, the third to the
    // window's event of the same name.
    call(1, "plugin:app|register_listener", { { "event", "reopen" }, { "handler", 4 } }, service_domain_page);
    call(2, "plugin:app|register_listener", { { "event", "theme-changed" }, { "handler", 5 } }, service_domain_page);
    call(3, "plugin:event|listen", { { "event", "theme-changed" }, { "handler", 6 } }, service_domain_page);
    // Registering answers with the listener's id, which `remove_listener` needs later together
    // with the event name.
    auto reopen_id = answer(1).value();
    ASSERT_TRUE(answer(2));
    ASSERT_TRUE(answer(3));
    EXPECT_NE(reopen_id, answer(2).value());

    app.controls.reopen();
    // The script tests that the page's object exists before calling it, so it does nothing where
    // the object is absent. "reopen" carries no data, hence the null.
    EXPECT_EQ(scripts().back(), R"(window.__TANDREL_SHELL__&&window.__TANDREL_SHELL__.__deliver(4,"reopen",null);)");
    // `scripts()` returns everything evaluated so far, so the tests remember the count and look
    // only at what was added after it.
    auto before = scripts().size();
    app.controls.set_theme(shell::Theme::Dark);
    auto after = scripts();
    std::vector<std::string> delivered(after.begin() + std::ptrdiff_t(before), after.end());
    // The order is part of the expectation: the application's listener 5 is served before the
    // window's listener 6.
    EXPECT_EQ(delivered,
        (std::vector<std::string> {
            R"(window.__TANDREL_SHELL__&&window.__TANDREL_SHELL__.__deliver(5,"theme-changed","dark");)",
            R"(window.__TANDREL_SHELL__&&window.__TANDREL_SHELL__.__deliver(6,"theme-changed","dark");)" }));
    // The same theme again is no change.
    before = scripts().size();
    app.controls.set_theme(shell::Theme::Dark);
    EXPECT_EQ(scripts().size(), before);

    // Removed: it hears nothing more, and cannot be removed twice.
    call(4, "plugin:app|remove_listener", { { "event", "reopen" }, { "id", reopen_id } }, service_domain_page);
    EXPECT_TRUE(answer(4));
    call(5, "plugin:app|remove_listener", { { "event", "reopen" }, { "id", reopen_id } }, service_domain_page);
    EXPECT_EQ(answer(5).error().message,
        "invalid argument `id`: this page has no listener " + reopen_id.dump() + " for \"reopen\"");
    // Counted again after both removal calls, so only a script caused by `reopen()` could raise
    // it.
    before = scripts().size();
    app.controls.reopen();
    EXPECT_EQ(scripts().size(), before);

    // The page goes: so do its listeners.
    app.controls.page_replaced("main");
    // Light differs from the current Dark, so this is a real change; repeating Dark would be
    // silent anyway and prove nothing. Handlers 5 and 6 were never removed by a call, so the
    // silence comes from the page's going.
    app.controls.set_theme(shell::Theme::Light);
    EXPECT_EQ(scripts().size(), before);
}

TEST_F(DesktopCommands, MonitorFromPointPointerThemeAndInspector)
{
    build();
    // The right monitor starts above the left one and has scale 2. It covers x from 1920 up to
    // 4480 and y from -200 up to 1240, with its size taken as it stands and not divided by the
    // scale; otherwise it would end at x 3200 and miss the point 4479.
    app.controls.set_monitors({ shell::Monitor {
                                    .name = "left", .position = { 0, 0 }, .size = { 1920, 1080 }, .scale_factor = 1 },
        shell::Monitor { .name = "right", .position = { 1920, -200 }, .size = { 2560, 1440 }, .scale_factor = 2 } });
    // Left and top edges belong to a monitor, right and bottom edges do not: 1919.9 is still left,
    // 1920 is right, and 4480 is nowhere. Fractions are not rounded up, so y 1239.5 is inside
    // while 1240 is outside.
    std::vector<std::tuple<double, double, std::string>> points {
        { 0, 0, "left" },
        { 1919.9, 1079, "left" },
        { 1920, 0, "right" },
        { 4479, -200, "right" },
        { 100, 1080, "" },
        { 4480, 0, "" },
        { -1, 5, "" },
        { 2000, 1239.5, "right" },
        { 2000, 1240, "" },
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        auto [x, y, name] = points[i];
        call(i, "plugin:window|monitor_from_point", { { "x", x }, { "y", y } }, service_domain_page);
        auto monitor = answer(i).value();
        // A point on no monitor is answered with null, not with an error; the table writes that as
        // an empty name.
        EXPECT_EQ(monitor.is_null() ? "" : monitor["name"].get<std::string>(), name) << x << "," << y;
    }
    call(50, "plugin:window|monitor_from_point", { { "x", 2000 }, { "y", 0 } }, service_domain_page);
    EXPECT_EQ(answer(50).value(),
        (json { { "name", "right" }, { "position", { { "x", 1920 }, { "y", -200 } } },
            { "size", { { "width", 2560 }, { "height", 1440 } } }, { "scaleFactor", 2.0 } }));

    // The control takes either a position or a failure, so one command is checked for both
    // outcomes.
    app.controls.set_cursor_position(shell::PhysicalPosition { 3000, 17 });
    EXPECT_EQ(
        outcome(60, "plugin:window|cursor_position", json::object(), service_domain_page), R"({"x":3000,"y":17})");
    app.controls.set_cursor_position(base::fail("the pointer's position cannot be read on Wayland"));
    // The backend's own text reaches the page unchanged.
    EXPECT_EQ(outcome(61, "plugin:window|cursor_position", json::object(), service_domain_page),
        "error: the pointer's position cannot be read on Wayland");

    // No theme has been set yet, so this is the backend's starting value. The call also leaves out
    // `label`, while the next one names "main".
    EXPECT_EQ(outcome(70, "plugin:window|theme", json::object(), service_domain_page), R"("light")");
    app.controls.set_theme(shell::Theme::Dark);
    EXPECT_EQ(outcome(71, "plugin:window|theme", { { "label", "main" } }, service_domain_page), R"("dark")");

    // A build with developer tools opens the inspector, then closes it.
    app.controls.set_devtools_available(true);
    // Both toggles answer null, so the answer can't tell opening from closing; the state is read
    // from the backend after each.
    EXPECT_EQ(outcome(80, "plugin:webview|internal_toggle_devtools", json::object(), service_domain_page), "null");
    EXPECT_TRUE(app.controls.devtools_open("main"));
    EXPECT_EQ(outcome(81, "plugin:webview|internal_toggle_devtools", json::object(), service_domain_page), "null");
    EXPECT_FALSE(app.controls.devtools_open("main"));
}

}
