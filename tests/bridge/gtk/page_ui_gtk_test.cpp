// What a page makes, in the real web view through the shell's page API: a
// menu it pops up is a menu window on screen, its menu bar's shortcuts choose
// items, its trays register with the status area's watcher, and an image made
// from PNG bytes keeps its pixels.
#include <atomic>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <gtk/eventually.h>
#include <gtk/gtk.h>
#include <gtk/gtk_app.h>
#include <gtk/status_watcher.h>
#include <malloc.h>
#include <unistd.h>

#include <shell/bridge/bridge.h>
#include <weburl/percent_encoding.h>

#include "../../support/png_encoding.h"
#include "page_api_script.h"

namespace {

using namespace status_watcher;

// Runs pages in the real web view that make menus, trays and images, and checks the effects from
// the host's side: GTK's windows, the items on the bus, the process's memory. A test calls
// prepare, builds its page and runs the main loop; what it collects in locals meanwhile is checked
// once run returns. Pages report by navigating to a report URL, which reaches on_report and
// test.reports, or emit events to host listeners. Checks that have to wait run on spawned workers,
// because the main loop must stay free for the page.
void prepare(GtkTestApp& test)
{
    test.page_api_scripts = { shell_page_api_script() };
    test.access = access_to({ "event", "image", "menu", "tray", "resources" });
}

// Reports a text, or the error of a failed step.
constexpr char page_helpers[] = R"JS(
var shell = window.__TANDREL_SHELL__;
function report(text) { location.href = 'tandrel-app://localhost/report?' + encodeURIComponent(text); }
function failed(error) { report('error:' + error); }
)JS";

std::string page(std::string const& script)
{
    return std::string("<!doctype html><script>") + page_helpers + script + "</script>";
}

// The application's toplevel window, and the menu windows GTK has on screen.
GtkWindow* main_window()
{
    // Menus have windows of their own in this list, so the application's window is picked by its
    // type and by the box it holds. The result is null if none matches, and the last one if
    // several do.
    GtkWindow* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next)
        if (gtk_window_get_window_type(GTK_WINDOW(item->data)) == GTK_WINDOW_TOPLEVEL
            && GTK_IS_BOX(gtk_bin_get_child(GTK_BIN(item->data))))
            found = GTK_WINDOW(item->data);
    // Frees the list only; the windows in it belong to GTK.
    g_list_free(toplevels);
    return found;
}

// What was seen of one menu window while it was on screen. The position is in root window
// coordinates, so it can be compared with the main window's origin and with the pointer.
struct ShownMenu {
    GtkMenu* menu = nullptr;
    GdkWindowTypeHint hint {};
    bool viewable = false;
    int x = 0, y = 0;
};

// Has to be called while the menu is open, hence from on_report: once run has returned there may
// be nothing left to look at.
std::vector<ShownMenu> shown_menus()
{
    std::vector<ShownMenu> menus;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        auto* child = gtk_bin_get_child(GTK_BIN(window));
        // A GtkMenu sits as the child of a popup window. Windows that are not mapped are passed
        // over, since a menu that was built but never shown must not count.
        if (gtk_window_get_window_type(window) != GTK_WINDOW_POPUP || !child || !GTK_IS_MENU(child)
            || !gtk_widget_get_mapped(GTK_WIDGET(window)))
            continue;
        // Not null here: a mapped window is realized and so has its GdkWindow.
        auto* surface = gtk_widget_get_window(GTK_WIDGET(window));
        ShownMenu shown { GTK_MENU(child), gdk_window_get_type_hint(surface),
            static_cast<bool>(gdk_window_is_viewable(surface)), 0, 0 };
        gdk_window_get_origin(surface, &shown.x, &shown.y);
        menus.push_back(shown);
    }
    g_list_free(toplevels);
    return menus;
}

std::vector<std::string> item_labels(GtkMenuShell* shell)
{
    std::vector<std::string> labels;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* entry = children; entry; entry = entry->next) {
        // Comes before the label is read, because a separator is a GtkMenuItem too and would
        // otherwise be listed by its label instead of "-".
        if (GTK_IS_SEPARATOR_MENU_ITEM(entry->data)) {
            labels.emplace_back("-");
            continue;
        }
        // GTK may return null here, from which a std::string must not be made.
        auto const* label = gtk_menu_item_get_label(GTK_MENU_ITEM(entry->data));
        labels.emplace_back(label ? label : "");
    }
    g_list_free(children);
    return labels;
}

// Separators count towards the index. Past the end the result is null. The item still belongs to
// its menu, so the caller must not release it.
GtkMenuItem* item_at(GtkMenuShell* shell, guint index)
{
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    auto* item = GTK_MENU_ITEM(g_list_nth_data(children, index));
    g_list_free(children);
    return item;
}

TEST(PageUiGtk, AMenuThePagePopsUpIsAMenuWindowOnScreenAndItsChoiceReachesThePage)
{
    GtkTestApp test;
    prepare(test);
    std::vector<ShownMenu> menus;
    std::vector<std::string> labels;
    int window_x = 0, window_y = 0;
    // Runs for both reports. Only "shown" is acted on; the later "clicked:" report is itself a
    // result of the activation below and must not start another.
    test.on_report = [&](std::string const& report) {
        if (report != "shown")
            return;
        menus = shown_menus();
        // Without a menu there is nothing to activate; the empty list then fails the check of its
        // size below.
        if (menus.empty())
            return;
        labels = item_labels(GTK_MENU_SHELL(menus[0].menu));
        // Read in the same callback as the menu's position, so both belong to the same moment.
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(main_window())), &window_x, &window_y);
        // The user chooses "Reply".
        gtk_menu_shell_activate_item(
            GTK_MENU_SHELL(menus[0].menu), GTK_WIDGET(item_at(GTK_MENU_SHELL(menus[0].menu), 0)), TRUE);
    };
    // The click listener is registered before the menu exists, and the id of "Reply" is fetched
    // before the menu pops up. By the time the host activates the item, the page can compare the
    // id it hears with the one it knows.
    auto built = test.build(page(R"JS(
var reply;
shell.menu.onClicked(function (payload) { report('clicked:' + (payload.id === reply)); }).then(function () {
  return shell.menu.new({ kind: 'menu', items: [
    { kind: 'normal', text: 'Reply', accelerator: 'CmdOrCtrl+R' },
    { kind: 'separator' },
    { kind: 'check', text: 'Flag', checked: true },
    { kind: 'submenu', text: 'Move to', items: [{ kind: 'normal', text: 'Archive' }] }
  ] });
}).then(function (menu) {
  return shell.menu.items(menu).then(function (items) {
    reply = items[0].id;
    return shell.menu.popup(menu, { x: 40, y: 50 });
  });
}).then(function () { report('shown'); }, failed);
)JS"),
        {}, {}, 2);
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    // The first report is "shown", the second the click. The message looks at the first one
    // because a failed step puts its error there.
    ASSERT_EQ(test.reports.size(), 2u) << (test.reports.empty() ? "" : weburl::percent_decode(test.reports[0]));
    EXPECT_EQ(test.reports[0], "shown");
    ASSERT_EQ(menus.size(), 1u) << "no menu window was mapped";
    EXPECT_EQ(menus[0].hint, GDK_WINDOW_TYPE_HINT_POPUP_MENU);
    EXPECT_TRUE(menus[0].viewable);
    // The accelerator of "Reply" is not part of its label, and "Archive" is missing because it
    // belongs to the submenu.
    EXPECT_EQ(labels, (std::vector<std::string> { "Reply", "-", "Flag", "Move to" }));
    // At the point asked for, in the window's content.
    EXPECT_GE(menus[0].x, window_x + 40);
    // A lower bound only: the menu may start a little further in, but not left of or above the
    // point asked for.
    EXPECT_GE(menus[0].y, window_y + 50);
    EXPECT_EQ(weburl::percent_decode(test.reports[1]), "clicked:true");
}

TEST(PageUiGtk, AMenuPopsUpAtThePointer)
{
    GtkTestApp test;
    prepare(test);
    std::vector<ShownMenu> shown;
    int pointer_x = -1, pointer_y = -1;
    test.on_report = [&](std::string const& report) {
        if (report != "shown")
            return;
        shown = shown_menus();
        auto* seat = gdk_display_get_default_seat(gdk_display_get_default());
        // Reads the pointer right after the menus, in the same callback, so that a later move
        // cannot spoil the comparison.
        gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &pointer_x, &pointer_y);
    };
    // No position is passed to popup, which is what makes the menu open at the pointer.
    auto built = test.build(page(R"JS(
shell.menu.new({ kind: 'menu', items: [{ kind: 'predefined', item: 'copy' }] })
  .then(function (menu) { return shell.menu.popup(menu); })
  .then(function () { report('shown'); }, failed);
)JS"));
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    EXPECT_EQ(weburl::percent_decode(test.reports[0]), "shown");
    ASSERT_EQ(shown.size(), 1u);
    // Its corner at the pointer, give or take the menu's own frame.
    EXPECT_NEAR(shown[0].x, pointer_x, 8);
    EXPECT_NEAR(shown[0].y, pointer_y, 8);
}

TEST(PageUiGtk, TheWindowMenuBarSitsAboveThePageAndItsShortcutsChooseItems)
{
    GtkTestApp test;
    prepare(test);
    std::vector<std::string> bar_labels;
    bool shortcut_taken = false;
    test.on_report = [&](std::string const& report) {
        // The later "clicked:" report must not queue the idle callback a second time.
        if (report != "set")
            return;
        // The bar is built once the current turn of the main loop is over.
        g_idle_add(
            [](gpointer data) -> gboolean {
                // A C callback cannot capture, so the addresses of the two results come in a pair
                // on the heap. They point to locals of the test, which stay alive while run is
                // going on.
                auto& [labels, taken] = *static_cast<std::pair<std::vector<std::string>*, bool*>*>(data);
                auto* window = main_window();
                // The menu bar is looked for among the children of the window's box, beside the
                // page.
                GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(window))));
                for (GList* entry = children; entry; entry = entry->next)
                    if (GTK_IS_MENU_BAR(entry->data) && gtk_widget_get_mapped(GTK_WIDGET(entry->data)))
                        *labels = item_labels(GTK_MENU_SHELL(entry->data));
                g_list_free(children);
                // The keys as the focused window would get them.
                *taken = gtk_accel_groups_activate(
                    G_OBJECT(window), GDK_KEY_k, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
                // Frees the pair here. Returning G_SOURCE_REMOVE ends the source, so the callback
                // does not run again with the freed pointer.
                delete static_cast<std::pair<std::vector<std::string>*, bool*>*>(data);
                return G_SOURCE_REMOVE;
            },
            new std::pair<std::vector<std::string>*, bool*>(&bar_labels, &shortcut_taken));
    };
    // "Archive" sits one level down, so its id takes two requests: the items of the bar, then the
    // items of the first of them, "Mail". The page reports "set" only after setAsWindowMenu has
    // settled.
    auto built = test.build(page(R"JS(
var archive;
shell.menu.onClicked(function (payload) { report('clicked:' + (payload.id === archive)); }).then(function () {
  return shell.menu.new({ kind: 'menu', items: [
    { kind: 'submenu', text: 'Mail', items: [{ kind: 'normal', text: 'Archive', accelerator: 'Ctrl+Shift+K' }] },
    { kind: 'submenu', text: 'Help' }
  ] });
}).then(function (menu) {
  return shell.menu.items(menu).then(function (items) { return shell.menu.items(items[0].id); }).then(function (items) {
    archive = items[0].id;
    return shell.menu.setAsWindowMenu(menu);
  });
}).then(function () { report('set'); }, failed);
)JS"),
        {}, {}, 2);
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 2u) << (test.reports.empty() ? "" : weburl::percent_decode(test.reports[0]));
    EXPECT_EQ(bar_labels, (std::vector<std::string> { "Mail", "Help" }));
    // True means that an accelerator group of the window took the keys. That the right item was
    // chosen shows in the page's second report.
    EXPECT_TRUE(shortcut_taken);
    EXPECT_EQ(weburl::percent_decode(test.reports[1]), "clicked:true");
}

TEST(PageUiGtk, AnImageMadeFromPngBytesKeepsItsPixels)
{
    GtkTestApp test;
    prepare(test);
    // The page draws opaque pixels, has the web view encode them as PNG, and
    // compares what the host decoded with what it drew.
    auto built = test.build(page(R"JS(
var canvas = document.createElement('canvas');
canvas.width = 7; canvas.height = 5;
var context = canvas.getContext('2d');
var drawn = context.createImageData(7, 5);
for (var i = 0; i < drawn.data.length; i += 4) {
  drawn.data[i] = (i * 7) & 255; drawn.data[i + 1] = (i * 13 + 50) & 255; drawn.data[i + 2] = (255 - i) & 255; drawn.data[i + 3] = 255;
}
context.putImageData(drawn, 0, 0);
canvas.toBlob(function (blob) {
  blob.arrayBuffer().then(function (png) { return shell.image.fromBytes(new Uint8Array(png)); }).then(function (rid) {
    return Promise.all([shell.image.size(rid), shell.image.rgba(rid)]);
  }).then(function (answers) {
    var size = answers[0], rgba = answers[1];
    var same = rgba.length === drawn.data.length && Array.prototype.every.call(rgba, function (v, i) { return v === drawn.data[i]; });
    report(size.width + 'x' + size.height + ':' + same);
  }).catch(failed);
}, 'image/png');
)JS"));
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    // 35 pixels of four bytes make 140 values, compared one by one after the lengths. The second
    // pixel, for example, starts at i = 4 and is drawn as 28, 102, 251, 255. Alpha is 255
    // throughout, because a canvas can round the colours of translucent pixels.
    EXPECT_EQ(weburl::percent_decode(test.reports[0]), "7x5:true");
}

// What the process holds: its resident bytes, from /proc, once the allocator
// has given back what it could, so that only memory in use counts. Under
// AddressSanitizer, whose quarantine keeps freed memory resident for a while
// and whose shadow adds an eighth, the bytes its allocator has handed out
// and not had back.
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime has it; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

std::uint64_t held_bytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // Gives free heap pages back to the system first; otherwise memory already freed would still
    // count as resident.
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    // The first two fields are the total and the resident size, both in pages. If the file cannot
    // be read, the result is 0.
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
#endif
}

// A PNG of one shade of gray: 64 megapixels, 256 MiB as RGBA, in a few dozen kilobytes.
std::string largest_png_base64()
{
    // 8192 times 8192 is 67,108,864 pixels, at four bytes each 268,435,456 bytes, which is exactly
    // the budget of the test below.
    auto png = plain_gray_png(8192, 8192, 90);
    g_autofree gchar* text = g_base64_encode(png.data(), png.size());
    // The returned string is a copy, made before g_autofree releases the encoded text.
    return text;
}

// Every copy of a menu (each tray's record and its menu on the bus, the
// window's menu bar, each change of an item) shares the icons' pixels, and
// the trays' pixmaps are small: the process holds about one largest image
// however many trays show it. The page checks in after each step; past the
// limit the test stops there rather than let copies pile up.
TEST(PageUiGtk, SixteenTraysAndTheMenuBarShareOneLargestImage)
{
    // Room for one decoded image. With the margin the limit is 320 MiB, so a second full copy, 512
    // MiB in all, would go over it.
    constexpr std::uint64_t budget = 256ull * 1024 * 1024;
    constexpr std::uint64_t margin = 64ull * 1024 * 1024;
    GtkTestApp test;
    prepare(test);
    std::uint64_t baseline = 0;
    std::uint64_t most = 0;
    std::vector<std::string> steps;
    // Each step waits for the one before, and "start" is measured before the PNG is decoded, so
    // the image counts as growth. The chain of promises makes the sixteen trays one after another,
    // with a measurement after each.
    auto built = test.build(page("var png = Uint8Array.from(atob('" + largest_png_base64()
                                + R"JS('), function (c) { return c.charCodeAt(0); });
var picture, menu;
function step(name) { return shell.event.emit('measure', name); }
step('start').then(function () {
  return shell.image.fromBytes(png);
}).then(function (rid) {
  picture = rid;
  return shell.menu.new({ kind: 'menu', items: [{ kind: 'icon', text: 'Large', icon: picture }, { kind: 'icon', text: 'Again', icon: picture }] });
}).then(function (rid) {
  menu = rid;
  return shell.menu.setAsWindowMenu(menu);
}).then(function () { return step('menu bar'); }).then(function () {
  var made = Promise.resolve();
  for (var i = 0; i < 16; ++i) {
    made = made.then(function () { return shell.tray.new({ icon: picture, menu: menu }); })
               .then(function () { return step('tray'); });
  }
  return made;
}).then(function () {
  return shell.menu.items(menu);
}).then(function (items) {
  return shell.menu.setText(items[0].id, 'Larger');
}).then(function () { return step('done'); }).catch(failed);
)JS"),
        {}, [&](shell::AppHandle const& app) -> base::Result<> {
            app.listen("measure", [&, app](std::string_view payload) {
                auto held = held_bytes();
                // The payload arrives as JSON, so the step's name is compared with its quotes.
                if (payload == "\"start\"")
                    baseline = held;
                // Subtracting the smaller of the two keeps the unsigned difference from wrapping:
                // with 90 held and a baseline of 100 it is 90 - 90 = 0.
                most = std::max(most, held - std::min(held, baseline));
                steps.emplace_back(payload);
                // The page never reports when all goes well, so the host has to end the run, at
                // the last step or as soon as the limit is passed.
                if (payload == "\"done\"" || most > budget + margin)
                    app.exit(0);
            });
            return {};
        });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    // This page reports through `failed` only, so each report is an error.
    for (auto const& report : test.reports)
        ADD_FAILURE() << weburl::percent_decode(report);
    EXPECT_LE(most, budget + margin) << "the process grew by " << most / (1024 * 1024) << " MiB, at step "
                                     << steps.size();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "\"done\"");
    // One "start", one "menu bar", sixteen trays and one "done". Fewer mean that the run ended
    // early.
    EXPECT_EQ(steps.size(), 19u);
}

TEST(PageUiGtk, APageTrayRegistersWithTheWatcherShowsItsTooltipAndReportsClicks)
{
    // Declared before the application, so the watcher is there when the trays register and
    // outlives the application.
    Watcher watcher;
    GtkTestApp test;
    prepare(test);
    // Both flags are shared between the main thread and the worker below, hence atomic.
    std::atomic<bool> checked = false;
    std::atomic<bool> reported = false;
    test.on_report = [&](std::string const&) { reported = true; };
    auto built = test.build(
        page(R"JS(
shell.tray.onEvent(function (payload) {
  shell.tray.setTooltip(payload.rid, '4 unread').then(function () { report('clicked:' + payload.id + ':' + payload.kind); });
}).then(function () {
  return shell.image.new(new Uint8Array([1, 2, 3, 4, 250, 251, 252, 253]), 2, 1);
}).then(function (icon) {
  return shell.tray.new({ id: 'unread', icon: icon, tooltip: '3 unread', title: 'Inbox' });
}).catch(failed);
)JS"),
        {},
        [&](shell::AppHandle const& app) -> base::Result<> {
            // The application's own tray, beside the page's.
            shell::TrayConfig own;
            own.icon = shell::Image({ 9, 9, 9, 255 }, 1, 1);
            // A failure here is returned from setup, so the test stops at its check of `built`.
            TRY(app.create_tray(std::move(own)));
            // The checks wait for registrations, bus replies and the page. On the main thread that
            // would block the loop which the page needs to make its tray.
            app.spawn([&watcher, &checked, &reported, app] {
                auto items = watcher.wait_for_items(2);
                ASSERT_EQ(items.size(), 2u) << "the page's tray never registered";
                EXPECT_NE(items[0], items[1]);
                auto* host = watcher.connection();
                std::string page_item;
                for (auto const& item : items) {
                    auto all = call(host, item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                        g_variant_new("(s)", "org.kde.StatusNotifierItem"));
                    ASSERT_TRUE(all.value) << all.error;
                    // The order of the items is not relied on: the page's tray is known by the id
                    // it was given, and the application's own is skipped.
                    if (string_property(all.value.get(), "Id") != "unread")
                        continue;
                    page_item = item;
                    EXPECT_EQ(string_property(all.value.get(), "Title"), "Inbox");
                    EXPECT_EQ(string_property(all.value.get(), "Status"), "Active");
                    // The tooltip's text is the third field, the title; icon name, pixmaps and
                    // description stay empty.
                    EXPECT_EQ(printed(property(all.value.get(), "ToolTip").get()), "('', [], '3 unread', '')");
                    // The page gave RGBA and the bus carries ARGB, so alpha moves to the front of
                    // each pixel: 1, 2, 3, 4 becomes 04 01 02 03, and 250, 251, 252, 253 becomes
                    // fd fa fb fc.
                    EXPECT_EQ(printed(property(all.value.get(), "IconPixmap").get()),
                        "[(2, 1, [0x04, 0x01, 0x02, 0x03, 0xfd, 0xfa, 0xfb, 0xfc])]");
                }
                ASSERT_FALSE(page_item.empty()) << "no item is the page's";
                EXPECT_TRUE(page_item.starts_with("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-"))
                    << page_item;
                // An empty error means that the item accepted the click. The page's listener then
                // sets the new tooltip and reports after that.
                EXPECT_EQ(call(host, page_item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                              g_variant_new("(ii)", 1, 1))
                              .error,
                    "");
                // Asked repeatedly, because the change travels through the page and back after
                // Activate has returned. "Get" wraps the value in a variant, which is why the
                // printed form differs from the one above.
                EXPECT_TRUE(eventually([&] {
                    auto tooltip = call(host, page_item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                        "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", "ToolTip"));
                    return tooltip.value && printed(tooltip.value.get()) == "(<('', @a(iiay) [], '4 unread', '')>,)";
                })) << "the page's new tooltip never showed";
                // Set only when no ASSERT above has ended the worker early; the test checks it at
                // the end.
                checked = true;
                // The page reports after its tooltip call has settled, possibly later than the bus
                // shows the text. Exiting at once could lose that report.
                EXPECT_TRUE(eventually([&] { return reported.load(); }));
                app.exit(0);
            });
            return {};
        },
        99);
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    ASSERT_EQ(test.reports.size(), 1u);
    // The id is the one the page chose, and "click" is the kind under which Activate arrives.
    EXPECT_EQ(weburl::percent_decode(test.reports[0]), "clicked:unread:click");
    EXPECT_TRUE(checked);
}

TEST(PageUiGtk, ATrayMadeAfterTheWatcherWentAwayRegistersWhenOneComesBack)
{
    GtkTestApp test;
    prepare(test);
    std::atomic<bool> registered = false;
    auto built = test.build(page(R"JS(
shell.event.listen('make-tray', function () {
  shell.tray.new({ id: 'late', tooltip: 'late' }).then(function () { return shell.event.emit('made', null); }).catch(failed);
}).then(function () { return shell.event.emit('ready', null); });
)JS"),
        {}, [&](shell::AppHandle const& app) -> base::Result<> {
            // The page emits "ready" once it listens for "make-tray", so the event sent below
            // cannot be missed.
            app.listen("ready", [app](std::string_view) {
                app.spawn([app] {
                    // A panel that was there, and quit.
                    {
                        // Lives for this block only: the watcher has come and gone before the page
                        // is told to make its tray.
                        Watcher gone;
                    }
                    app.emit("make-tray", "null");
                });
            });
            // "made" follows the settled tray.new, so the tray exists before the next watcher
            // appears and has to register with it afterwards.
            app.listen("made", [app, &registered](std::string_view) {
                app.spawn([app, &registered] {
                    Watcher back;
                    auto items = back.wait_for_items(1);
                    // Exactly one item may appear: none means that the tray missed the new
                    // watcher, two that it registered twice.
                    registered = items.size() == 1;
                    // Exits whatever the outcome, so a tray that did not register fails the check
                    // below and does not leave the test running.
                    app.exit(0);
                });
            });
            return {};
        });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(test.run(), 0);
    EXPECT_TRUE(registered);
    for (auto const& report : test.reports)
        ADD_FAILURE() << weburl::percent_decode(report);
}

}
