// The tray icon on the session bus: the test plays the status-area host,
// owning org.kde.StatusNotifierWatcher on a connection of its own and calling
// the item and its menu the way a panel does.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../support/scoped_env.h"
#include "../../support/temporary_directory.h"
#include "eventually.h"
#include "gtk_app.h"
#include "status_watcher.h"
#include "window_manager.h"

using namespace shell;
using namespace std::chrono_literals;
using namespace status_watcher;

namespace {

constexpr char const* item_interface = "org.kde.StatusNotifierItem";
constexpr char const* menu_interface = "com.canonical.dbusmenu";

// Two pixels, each channel different, so a swapped channel shows.
Image test_icon() { return Image({ 1, 2, 3, 4, 250, 251, 252, 253 }, 2, 1); }

// The menu protocol numbers these entries by position, and the tests call them by number: "open"
// is 1, "check_update" 2, the separator 3, "quit" 4 and "later" 5. Adding or moving an entry
// changes the ids expected below. The underscore in "Not_Yet" is there to be escaped.
Menu test_menu()
{
    return make_menu({
                         menu_item("open", "Open Tandrel", true).value(),
                         menu_item("check_update", "Check for Updates...", true).value(),
                         menu_separator(),
                         menu_item("quit", "Quit Tandrel", true).value(),
                         menu_item("later", "Not_Yet", false).value(),
                     })
        .value();
}

// What the desktop's tray does with a click: only the release of a left click reveals.
void reveal_on_left_click(AppHandle const& app, TrayEvent const& event)
{
    if (event.kind != TrayEvent::Kind::Click || event.button != TrayEvent::Button::Left
        || event.state != TrayEvent::ButtonState::Up)
        return;
    if (auto window = app.get_window("main")) {
        // As the desktop's tray does, each whatever became of the one before.
        base::ignore_failure(window->show(), "the test reads the window's state afterwards");
        base::ignore_failure(window->unminimize(), "the test reads the window's state afterwards");
        // Focus comes last, when the window has been shown and restored and can take it.
        base::ignore_failure(window->set_focus(), "the test reads the window's state afterwards");
    }
}

}

// The application runs on the main thread while spawned work plays the panel with blocking D-Bus
// calls. The two must not share a thread, since the item answers those calls from the
// application's main loop. The panel's side ends the run with app.exit(0).
TEST(GtkTray, TheItemRegistersShowsItselfAndActivateRevealsTheWindow)
{
    // Minimising and focusing are requests that a window manager carries out, so one has to be
    // running before the application shows its window.
    WindowManager window_manager;
    ASSERT_TRUE(window_manager.managing) << "openbox did not start";
    ASSERT_GT(window_manager.pid, 0) << "openbox is needed";
    // Owns the watcher's name before the tray is created, and is declared before the application
    // so that it outlives the item.
    Watcher watcher;
    GtkTestApp test;
    // The tray's handler counts on one thread while the panel's side reads on another.
    std::atomic<int> tray_events = 0;
    auto built = test.build("<!doctype html><p>tray</p>", {}, [&](AppHandle const& app) -> base::Result<> {
        TrayConfig config;
        // The pixels are given as red, green, blue, alpha, and the item sends alpha first. So 1,
        // 2, 3, 4 is expected as 04 01 02 03, and 250, 251, 252, 253 as fd fa fb fc.
        config.icon = test_icon();
        config.menu = test_menu();
        config.menu_on_left_click = false;
        config.on_tray_event = [&](AppHandle const& app, TrayEvent const& event) {
            ++tray_events;
            reveal_on_left_click(app, event);
        };
        // A tray that cannot be created makes the setup callback fail, and build() hands that
        // error to the test.
        TRY(app.create_tray(std::move(config)));
        auto window = *app.get_window("main");
        // The window and the application handle are captured by value, because this work goes on
        // after the setup callback has returned and its locals are gone. The watcher and the
        // counter belong to the test and outlive the run.
        app.spawn([&watcher, &tray_events, window, app] {
            auto items = watcher.wait_for_items(1);
            ASSERT_EQ(items.size(), 1u) << "the item never registered";
            auto const& item = items[0];
            // The process id in the name ties the item to this process; what follows the last dash
            // is left open.
            EXPECT_TRUE(item.starts_with("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-")) << item;
            auto* host = watcher.connection();

            auto all = call(host, item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                g_variant_new("(s)", item_interface));
            ASSERT_TRUE(all.value) << all.error;
            EXPECT_EQ(string_property(all.value.get(), "Category"), "ApplicationStatus");
            EXPECT_EQ(string_property(all.value.get(), "Id"), "com.tandrel.desktop.test");
            EXPECT_EQ(string_property(all.value.get(), "Title"), app.config().product_name);
            EXPECT_EQ(string_property(all.value.get(), "Status"), "Active");
            // No icon name was configured, so a host has to fall back on the pixels.
            EXPECT_EQ(string_property(all.value.get(), "IconName"), "");
            EXPECT_EQ(string_property(all.value.get(), "Menu"), "/MenuBar");
            EXPECT_EQ(printed(property(all.value.get(), "ItemIsMenu").get()), "false");
            // ARGB32 in network byte order: alpha first.
            EXPECT_EQ(printed(property(all.value.get(), "IconPixmap").get()),
                "[(2, 1, [0x04, 0x01, 0x02, 0x03, 0xfd, 0xfa, 0xfb, 0xfc])]");
            EXPECT_EQ(printed(property(all.value.get(), "ToolTip").get()), "('', [], '', '')");

            // The window has to be on screen before it is hidden, or the later checks would prove
            // nothing. Here and below the fallback is the value that fails the check: false where
            // true is expected, and true where false is, so a failed query cannot pass.
            EXPECT_TRUE(eventually([&] { return window.is_visible().value_or(false); }));
            EXPECT_TRUE(window.hide());
            // Each call returns once the item has handled it.
            for (auto const* method : { "SecondaryActivate", "ContextMenu" })
                EXPECT_EQ(call(host, item, "/StatusNotifierItem", item_interface, method, g_variant_new("(ii)", 10, 10))
                              .error,
                    "")
                    << method;
            EXPECT_EQ(call(host, item, "/StatusNotifierItem", item_interface, "Scroll",
                          g_variant_new("(is)", 120, "vertical"))
                          .error,
                "");
            EXPECT_EQ(tray_events, 0) << "only Activate is a click";
            EXPECT_FALSE(window.is_visible().value_or(true)) << "SecondaryActivate revealed the window";

            EXPECT_EQ(call(host, item, "/StatusNotifierItem", item_interface, "Activate", g_variant_new("(ii)", 10, 10))
                          .error,
                "");
            // The reply says that the item handled the click, but the window manager grants
            // visibility and focus in its own time, so this polls.
            EXPECT_TRUE(eventually([&] {
                return window.is_visible().value_or(false) && window.is_focused().value_or(false);
            })) << "Activate did not bring back and focus the hidden window";

            EXPECT_TRUE(window.minimize());
            EXPECT_TRUE(eventually([&] { return window.is_minimized().value_or(false); }));
            EXPECT_EQ(call(host, item, "/StatusNotifierItem", item_interface, "Activate", g_variant_new("(ii)", 10, 10))
                          .error,
                "");
            // A minimised window is a separate case from a hidden one: it needs restoring, not
            // only showing.
            EXPECT_TRUE(eventually([&] {
                return !window.is_minimized().value_or(true) && window.is_visible().value_or(false)
                    && window.is_focused().value_or(false);
            })) << "Activate did not bring back and focus the minimised window";

            // A flood of clicks changes nothing but the focus.
            auto size = window.inner_size().value();
            // Taken before the flood, so that a resize or a navigation caused by the clicks shows
            // in the comparison afterwards.
            auto url = window.url().value();
            // Each call waits for its reply, so the clicks are handled one after another and the
            // counter is final when the loop ends.
            for (int i = 0; i < 200; ++i)
                ASSERT_EQ(
                    call(host, item, "/StatusNotifierItem", item_interface, "Activate", g_variant_new("(ii)", i, i))
                        .error,
                    "");
            // One click on the hidden window, one on the minimised window and 200 in the loop.
            // Each Activate therefore gives exactly one tray event; a separate press and release
            // would make 404.
            EXPECT_EQ(tray_events, 202);
            EXPECT_TRUE(window.is_visible().value_or(false));
            EXPECT_FALSE(window.is_minimized().value_or(true));
            EXPECT_FALSE(window.is_maximized().value_or(true));
            EXPECT_EQ(window.inner_size().value(), size);
            EXPECT_EQ(window.url().value(), url);
            EXPECT_EQ(app.windows().size(), 1u);

            // Arguments of the wrong types are refused by name, and nothing happens.
            EXPECT_EQ(
                call(host, item, "/StatusNotifierItem", item_interface, "Activate", g_variant_new("(s)", "x")).error,
                "org.freedesktop.DBus.Error.InvalidArgs");
            // The refused call must not have reached the tray's handler, so the count stands where
            // the flood left it.
            EXPECT_EQ(tray_events, 202);
            app.exit(0);
        });
        return {};
    });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
}

namespace {

// One menu entry as the protocol sends it. Properties are compared as printed text, so a changed
// name, value, type or order shows as a difference.
struct LayoutEntry {
    int id;
    std::string properties;  // as GVariant prints them
    bool operator==(LayoutEntry const&) const = default;
};

// Lets GoogleTest print an entry readably when a comparison fails.
std::ostream& operator<<(std::ostream& out, LayoutEntry const& entry)
{
    return out << entry.id << " " << entry.properties;
}

// GetLayout's root, without its children.
LayoutEntry layout_root(GVariant* reply)
{
    gint32 id;
    GVariant* properties;
    // The two null pointers skip the layout's revision number and the list of children. The "@"
    // hands over a new reference to the properties, which has to be released.
    g_variant_get(reply, "(u(i@a{sv}av))", nullptr, &id, &properties, nullptr);
    LayoutEntry root { id, printed(properties) };
    g_variant_unref(properties);
    return root;
}

// The children of GetLayout's root.
std::vector<LayoutEntry> layout_children(GVariant* reply)
{
    std::vector<LayoutEntry> entries;
    // The reply is the revision and then the root, so the root is child 1. The root in turn is id,
    // properties and children, so its children are child 2.
    GVariant* root = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        // Each child is wrapped in a variant, because a D-Bus signature cannot describe a type
        // that contains itself.
        GVariant* child = g_variant_get_variant(boxed);
        gint32 id;
        GVariant* properties;
        GVariant* grandchildren;
        g_variant_get(child, "(i@a{sv}@av)", &id, &properties, &grandchildren);
        // The test menu has no submenus, so an entry with children of its own would be a mistake
        // in the layout.
        EXPECT_EQ(g_variant_n_children(grandchildren), 0u);
        entries.push_back({ id, printed(properties) });
        // Every value fetched in this loop is a reference of its own, the wrapper and its content
        // included, so each is released once its text has been copied.
        g_variant_unref(properties);
        g_variant_unref(grandchildren);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    return entries;
}

}

TEST(GtkTray, TheMenuShowsItsEntriesAndReportsClicksByIdentifier)
{
    Watcher watcher;
    GtkTestApp test;
    // Guards `chosen`, which the menu handler fills on the main thread while the panel's side
    // reads it from another.
    std::mutex mutex;
    std::vector<std::string> chosen;
    std::atomic<int> tray_events = 0;
    auto built = test.build("<!doctype html><p>menu</p>", {}, [&](AppHandle const& app) -> base::Result<> {
        TrayConfig config;
        config.icon = test_icon();
        config.menu = test_menu();
        config.on_tray_event = [&](AppHandle const&, TrayEvent const&) { ++tray_events; };
        config.on_menu_event = [&](AppHandle const& app, MenuEvent const& event) {
            EXPECT_TRUE(app.on_main_thread());
            {
                // The inner block releases the lock before the handler shows the window or ends
                // the application.
                std::scoped_lock lock(mutex);
                chosen.push_back(event.id);
            }
            if (event.id == "open")
                base::ignore_failure(app.get_window("main")->show(), "the test reads the window's state afterwards");
            if (event.id == "quit")
                app.exit(0);
        };
        TRY(app.create_tray(std::move(config)));
        auto window = *app.get_window("main");
        app.spawn([&, window, app] {
            // Returns a copy made under the lock, so the comparisons run without holding it.
            auto chosen_so_far = [&] {
                std::scoped_lock lock(mutex);
                return chosen;
            };
            auto items = watcher.wait_for_items(1);
            ASSERT_EQ(items.size(), 1u) << "the item never registered";
            auto* host = watcher.connection();
            auto const& item = items[0];
            // The parameters are floating variants that the D-Bus call takes over, so nothing has
            // to be released here, and a variant passed once must not be passed again.
            auto menu_call = [&](char const* method, GVariant* parameters) {
                return call(host, item, "/MenuBar", menu_interface, method, parameters);
            };

            auto all = call(host, item, "/MenuBar", "org.freedesktop.DBus.Properties", "GetAll",
                g_variant_new("(s)", menu_interface));
            ASSERT_TRUE(all.value) << all.error;
            EXPECT_EQ(printed(all.value.get()),
                "({'Version': <uint32 3>, 'TextDirection': <'ltr'>, 'Status': <'normal'>, 'IconThemePath': <@as "
                "[]>},)");

            // Asks for everything: parent 0 is the root, depth -1 means all levels, and an empty
            // list of names means all properties.
            auto layout = menu_call("GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
            ASSERT_TRUE(layout.value) << layout.error;
            EXPECT_EQ(layout_root(layout.value.get()), (LayoutEntry { 0, "{'children-display': <'submenu'>}" }));
            // The ids follow the menu's order from 1, after the root's 0. "Not_Yet" is expected as
            // "Not__Yet" because a single underscore in a label marks the access key and would not
            // be shown.
            EXPECT_EQ(layout_children(layout.value.get()),
                (std::vector<LayoutEntry> {
                    { 1, "{'label': <'Open Tandrel'>, 'enabled': <true>, 'visible': <true>}" },
                    { 2, "{'label': <'Check for Updates...'>, 'enabled': <true>, 'visible': <true>}" },
                    { 3, "{'type': <'separator'>, 'visible': <true>}" },
                    { 4, "{'label': <'Quit Tandrel'>, 'enabled': <true>, 'visible': <true>}" },
                    { 5, "{'label': <'Not__Yet'>, 'enabled': <false>, 'visible': <true>}" },
                }));
            char const* label_only[] = { "label", nullptr };
            auto labels_only = menu_call("GetLayout", g_variant_new("(ii^as)", 0, 1, label_only));
            ASSERT_TRUE(labels_only.value) << labels_only.error;
            // Only the property asked for may come back; "enabled" and "visible" are left out.
            EXPECT_EQ(layout_children(labels_only.value.get())[0], (LayoutEntry { 1, "{'label': <'Open Tandrel'>}" }));
            // Entry 2 exists and 42 does not. This call leaves out an unknown id and still
            // succeeds, unlike GetProperty below, which answers one with an error.
            gint32 const group_ids[] = { 2, 42 };
            auto group = menu_call("GetGroupProperties",
                g_variant_new("(@ai^as)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, group_ids, 2, sizeof(gint32)),
                    label_only));
            EXPECT_EQ(printed(group.value.get()), "([(2, {'label': <'Check for Updates...'>})],)") << group.error;
            EXPECT_EQ(printed(menu_call("GetProperty", g_variant_new("(is)", 4, "label")).value.get()),
                "(<'Quit Tandrel'>,)");
            // False tells the host that the layout it already has is still good, so it need not
            // fetch it again before opening the menu.
            EXPECT_EQ(printed(menu_call("AboutToShow", g_variant_new("(i)", 0)).value.get()), "(false,)");
            gint32 const show_ids[] = { 1, 9 };
            // The reply holds two lists, the ids whose layout has changed and the ids that are
            // unknown. Entry 1 is known and unchanged, so it is in neither, while 9 is in the
            // second.
            EXPECT_EQ(printed(menu_call("AboutToShowGroup",
                          g_variant_new(
                              "(@ai)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, show_ids, 2, sizeof(gint32))))
                              .value.get()),
                "([], [9])");

            // Events that choose nothing: the menu opening, the pointer over an
            // item, a click on the separator or on a disabled item.
            auto event = [&](gint32 id, char const* name) {
                // Gives only the error name, which is empty on success. The variant and the final
                // number are the event's data and timestamp, which these events do not need.
                return menu_call("Event", g_variant_new("(isvu)", id, name, g_variant_new_string(""), 0u)).error;
            };
            EXPECT_EQ(event(0, "opened"), "");
            EXPECT_EQ(event(2, "hovered"), "");
            EXPECT_EQ(event(3, "clicked"), "");
            EXPECT_EQ(event(5, "clicked"), "");
            // All four events were accepted without an error, yet none may reach on_menu_event.
            EXPECT_EQ(chosen_so_far(), std::vector<std::string> {});

            EXPECT_EQ(event(2, "clicked"), "");
            // Read straight after the reply, without polling: the item must have run the handler
            // before it answers.
            EXPECT_EQ(chosen_so_far(), std::vector<std::string> { "check_update" });
            // Hidden first, so that the window being visible afterwards can only come from the
            // "open" handler.
            EXPECT_TRUE(window.hide());
            EXPECT_EQ(event(1, "clicked"), "");
            EXPECT_EQ(chosen_so_far(), (std::vector<std::string> { "check_update", "open" }));
            EXPECT_TRUE(window.is_visible().value_or(false));

            // Ids that name nothing, and arguments of the wrong types: an error and nothing else.
            struct BadCall {
                char const* method;
                // A floating variant that its call takes over, so each row can be used once only.
                GVariant* parameters;
            };
            // Makes a new empty list at each use, since the tuple it is put into takes it over.
            auto no_names = [] { return g_variant_new_strv(nullptr, 0); };
            // The menu's ids are 0 to 5, so 6 is the first past the end and -1 lies before the
            // start. Other rows use a wrong signature, an unknown property or no arguments at all.
            std::vector<BadCall> bad_calls {
                { "Event", g_variant_new("(isvu)", 6, "clicked", g_variant_new_string(""), 0u) },
                { "Event", g_variant_new("(isvu)", -1, "clicked", g_variant_new_string(""), 0u) },
                { "Event", g_variant_new("(ss)", "1", "clicked") },
                { "Event", g_variant_new("(isu)", 1, "clicked", 0u) },
                { "Event", nullptr },
                { "EventGroup", g_variant_new("(a(isvu))", nullptr) },
                { "GetLayout", g_variant_new("(ii@as)", 99, -1, no_names()) },
                { "GetLayout", g_variant_new("(s)", "0") },
                { "GetProperty", g_variant_new("(is)", 99, "label") },
                { "GetProperty", g_variant_new("(is)", 1, "no-such-property") },
                { "AboutToShow", g_variant_new("(i)", 7) },
                { "AboutToShow", g_variant_new("(b)", TRUE) },
            };
            // An event group whose ids all name nothing.
            GVariantBuilder unknown_group;
            g_variant_builder_init(&unknown_group, G_VARIANT_TYPE("a(isvu)"));
            g_variant_builder_add(&unknown_group, "(isvu)", 77, "clicked", g_variant_new_string(""), 0u);
            // Index 5 is the EventGroup row, whose empty group is replaced by one that names only
            // the unknown id 77. A row added above it would shift this index.
            bad_calls[5].parameters = g_variant_new("(a(isvu))", &unknown_group);
            for (auto const& bad : bad_calls) {
                auto reply = menu_call(bad.method, bad.parameters);
                EXPECT_FALSE(reply.value) << bad.method;
                // Only the family of the error is fixed here, so the item may choose a more exact
                // name within it.
                EXPECT_TRUE(reply.error.starts_with("org.freedesktop.DBus.Error."))
                    << bad.method << ": " << reply.error;
            }
            EXPECT_EQ(chosen_so_far(), (std::vector<std::string> { "check_update", "open" }));
            // Clicks on menu entries go to on_menu_event alone and are not reported as clicks on
            // the icon.
            EXPECT_EQ(tray_events, 0);

            // A group reports the ids it did not know and handles the others; "quit" ends the application.
            GVariantBuilder quit_group;
            g_variant_builder_init(&quit_group, G_VARIANT_TYPE("a(isvu)"));
            g_variant_builder_add(&quit_group, "(isvu)", 88, "clicked", g_variant_new_string(""), 0u);
            // The unknown 88 comes first, so handling must go on past it to reach entry 4, "quit".
            // The reply still has to arrive although the handler ends the application.
            g_variant_builder_add(&quit_group, "(isvu)", 4, "clicked", g_variant_new_string(""), 0u);
            EXPECT_EQ(printed(menu_call("EventGroup", g_variant_new("(a(isvu))", &quit_group)).value.get()), "([88],)");
        });
        return {};
    });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0) << "\"quit\" did not end the application";
    // Needs no lock: the handler runs only on this thread, and run() has returned.
    EXPECT_EQ(chosen, (std::vector<std::string> { "check_update", "open", "quit" }));
}

// A template image cannot be recoloured over the protocol: hosts get the plain
// image as the pixmap, and the themed icon's name and folder.
TEST(GtkTray, TheItemSendsThePlainImageAndNamesItsThemedIcon)
{
    Watcher watcher;
    GtkTestApp test;
    auto built = test.build("<!doctype html><p>themed</p>", {}, [&](AppHandle const& app) -> base::Result<> {
        // D-Bus carries only UTF-8 text; such trays are refused, before anything reaches the bus.
        struct Refused {
            char const* name;
            std::string icon_name;
            std::string icon_theme_path;
        };
        // The byte ff occurs nowhere in UTF-8, and c3 starts a two-byte sequence that "y" cannot
        // complete. The NUL is valid UTF-8 but D-Bus strings may not contain it; that name is
        // joined from parts, since a plain literal would end at the NUL.
        Refused const refused[] = {
            { "name not UTF-8", "tray\xff-symbolic", "/opt/tray/icons" },
            { "folder not UTF-8", "tray-symbolic", "/opt/tr\xc3y/icons" },
            { "name with a NUL", std::string("tray") + '\0' + "-symbolic", "/opt/tray/icons" },
        };
        for (auto const& bad : refused) {
            TrayConfig config;
            config.icon = test_icon();
            config.icon_name = bad.icon_name;
            config.icon_theme_path = bad.icon_theme_path;
            auto created = app.create_tray(std::move(config));
            // A tray that was created by mistake shows up as the text "created", so both outcomes
            // go through one comparison.
            EXPECT_EQ(created ? "created" : created.error().message,
                "the tray icon's name and theme folder must be UTF-8 text")
                << bad.name;
        }

        TrayConfig config;
        config.icon = test_icon();
        config.icon_is_template = true;
        // Differs from the template image in size and colour, so the pixmap shows which one was
        // sent. The pixel 10, 20, 30, 40 is expected alpha first, as 28 0a 14 1e in hexadecimal.
        config.plain_icon = Image({ 10, 20, 30, 40 }, 1, 1);
        config.icon_name = "com.tandrel.desktop.test-symbolic";
        // The bytes c3 a4 are one letter in valid UTF-8: text beyond ASCII must be accepted and
        // arrive unchanged.
        config.icon_theme_path = "/opt/tr\xc3\xa4y/share/icons";
        TRY(app.create_tray(std::move(config)));
        app.spawn([&watcher, app] {
            auto items = watcher.wait_for_items(1);
            ASSERT_EQ(items.size(), 1u) << "the item never registered";
            auto all = call(watcher.connection(), items[0], "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                "GetAll", g_variant_new("(s)", item_interface));
            ASSERT_TRUE(all.value) << all.error;
            EXPECT_EQ(string_property(all.value.get(), "IconName"), "com.tandrel.desktop.test-symbolic");
            EXPECT_EQ(string_property(all.value.get(), "IconThemePath"), "/opt/tr\xc3\xa4y/share/icons");
            EXPECT_EQ(printed(property(all.value.get(), "IconPixmap").get()), "[(1, 1, [0x28, 0x0a, 0x14, 0x1e])]");
            app.exit(0);
        });
        return {};
    });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    // Returns at once with every item recorded so far, so a registration from one of the refused
    // trays would make the count larger than one.
    EXPECT_EQ(watcher.wait_for_items(1).size(), 1u) << "a refused tray reached the watcher";
}

TEST(GtkTray, WatchersThatAppearLaterGetTheItem)
{
    GtkTestApp test;
    auto built = test.build("<!doctype html><p>later</p>", {}, [&](AppHandle const& app) -> base::Result<> {
        TrayConfig config;
        config.icon = test_icon();
        // No watcher yet: the item waits for one.
        TRY(app.create_tray(std::move(config)));
        app.spawn([app] {
            std::string name;
            {
                // Lives only in this block. Its end closes the connection and gives up the name,
                // which the item sees as a panel quitting.
                Watcher first(true);
                auto items = first.wait_for_items(1);
                ASSERT_EQ(items.size(), 1u) << "a watcher that started after the item did not get it";
                name = items[0];
                // A panel that restarts: the name goes, then comes back.
            }
            // Allows replacement, since otherwise the last watcher could not take the name while
            // this one still holds it.
            Watcher restarted(true);
            // Expects the very name seen before: the item registers again as the same item, not as
            // a new one.
            EXPECT_EQ(restarted.wait_for_items(1), std::vector<std::string> { name })
                << "a restarted watcher did not get the item";
            // A panel that takes the name over from another.
            Watcher replacement(false, true);
            // `restarted` is still alive here, so the name passes straight from one owner to the
            // next without ever being free.
            EXPECT_EQ(replacement.wait_for_items(1), std::vector<std::string> { name })
                << "a replacing watcher did not get the item";
            app.exit(0);
        });
        return {};
    });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
}

TEST(GtkTray, WithoutASessionBusTheTrayFails)
{
    GtkTestApp test;
    // Declared outside the block so that the result is checked after the bus address and the
    // folder are back as they were.
    base::Result<> built;
    {
        // In a folder that exists: WebKit's sandbox binds the bus's folder, and
        // the app would not get as far as the tray without it.
        TemporaryDirectory folder;
        // The folder exists but nothing listens at this path, so connecting fails.
        auto address = "unix:path=" + (folder.path() / "bus-nobody-listens-on").string();
        ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", address.c_str());
        // run() is never called: the setup callback runs during build(), and the error from
        // create_tray has to come back through it.
        built = test.build("<!doctype html><p>no bus</p>", {}, [](AppHandle const& app) -> base::Result<> {
            TrayConfig config;
            config.icon = test_icon();
            return app.create_tray(std::move(config));
        });
    }
    ASSERT_FALSE(built);
    EXPECT_NE(
        built.error().message.find("the tray icon needs the session bus, which cannot be reached"), std::string::npos)
        << built.error().message;
    // The message has to stay on a single line.
    EXPECT_EQ(built.error().message.find('\n'), std::string::npos);
}
