// The file chooser: what the portal is asked, and GTK's own dialog where no
// portal with a file chooser is on the session bus.
#include "file_chooser.h"

#include <fstream>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "../../support/temporary_directory.h"
#include "page_files_support.h"

namespace {

using shell::FileChoice;
using shell::FileFilter;

TEST(FileChooser, APagesAcceptedTypesBecomeOneFilterThenAllFiles)
{
    auto filters = shell::filters_for_media_types({ "image/png", "image/*", "text/plain" });
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].media_types, (std::vector<std::string> { "image/png", "image/*", "text/plain" }));
    EXPECT_EQ(filters[0].name, "PNG image, image/*, plain text document");
    EXPECT_EQ(filters[1].name, "All files");
    EXPECT_EQ(filters[1].patterns, std::vector<std::string> { "*" });
    EXPECT_TRUE(shell::filters_for_media_types({}).empty());
}

TEST(FileChooser, ThePortalGetsTheFiltersInItsOwnForm)
{
    std::vector<FileFilter> filters { { .name = "Images", .media_types = { "image/png" }, .patterns = { "*.webp" } },
        { .name = "All files", .media_types = {}, .patterns = { "*" } } };
    g_autoptr(GVariant) variant = g_variant_ref_sink(shell::portal_filters(filters));
    g_autofree char* text = g_variant_print(variant, FALSE);
    EXPECT_STREQ(text, "[('Images', [(0, '*.webp'), (1, 'image/png')]), ('All files', [(0, '*')])]");
    EXPECT_TRUE(g_variant_is_of_type(variant, G_VARIANT_TYPE("a(sa(us))")));
    EXPECT_EQ(shell::portal_parent_handle(nullptr), "");
}

// The dialog GTK shows for the native chooser when it does not use a portal.
GtkFileChooserDialog* shown_dialog()
{
    GtkFileChooserDialog* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(window->data) && gtk_widget_get_visible(GTK_WIDGET(window->data)))
            found = GTK_FILE_CHOOSER_DIALOG(window->data);
    g_list_free(windows);
    return found;
}

class GtkFileChooserFallback : public testing::Test {
protected:
    void SetUp() override
    {
        ensure_gtk();
        // Tests of the fallback run without GTK's own portal switch.
        ASSERT_EQ(g_getenv("GTK_USE_PORTAL"), nullptr);
        std::ofstream(folder_.path() / "a.png") << "png";
        std::ofstream(folder_.path() / "b.txt") << "text";
    }

    // Shows the chooser and answers its dialog with `answer`.
    std::optional<std::vector<std::filesystem::path>> choose(
        FileChoice request, std::function<void(GtkFileChooserDialog*)> const& answer)
    {
        bool done = false;
        std::optional<std::vector<std::filesystem::path>> result;
        shell::choose_files(std::move(request), [&](auto paths) {
            result = std::move(paths);
            done = true;
        });
        EXPECT_TRUE(run_until([] { return shown_dialog() != nullptr; }));
        if (auto* dialog = shown_dialog())
            answer(dialog);
        EXPECT_TRUE(run_until([&] { return done; }));
        return result;
    }

    // A request to open one file, in the test's folder.
    FileChoice open_one() const
    {
        return FileChoice { .mode = FileChoice::Mode::Open,
            .title = "Open",
            .multiple = false,
            .filters = {},
            .folder = folder_.path(),
            .suggested_name = {},
            .parent = nullptr };
    }

    static void cancel(GtkFileChooserDialog* dialog) { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL); }

    // The dialog shows the test's folder once it has loaded it.
    bool shows_the_folder(GtkFileChooser* chooser) const
    {
        return run_until([&] {
            g_autofree char* folder = gtk_file_chooser_get_current_folder(chooser);
            return folder && folder_.path() == folder;
        });
    }

    TemporaryDirectory folder_;
};

TEST_F(GtkFileChooserFallback, WithoutAPortalGtksDialogChoosesWithTheRequestsFiltersAndFolder)
{
    FileChoice request { .mode = FileChoice::Mode::Open,
        .title = "Open",
        .multiple = true,
        .filters = shell::filters_for_media_types({ "image/png" }),
        .folder = folder_.path(),
        .suggested_name = {},
        .parent = nullptr };
    auto chosen = choose(request, [&](GtkFileChooserDialog* dialog) {
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        EXPECT_EQ(g_slist_length(filters), 2u);
        EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "PNG image");
        g_slist_free(filters);
        EXPECT_TRUE(shows_the_folder(chooser));
        auto wanted = folder_.path() / "a.png";
        gtk_file_chooser_select_filename(chooser, wanted.c_str());
        // The folder loads in the background; the selection follows.
        EXPECT_TRUE(run_until([&] {
            g_autofree char* selected = gtk_file_chooser_get_filename(chooser);
            return selected && wanted == selected;
        }));
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, std::vector<std::filesystem::path> { folder_.path() / "a.png" });
}

TEST_F(GtkFileChooserFallback, ACancelledDialogChoosesNothing) { EXPECT_FALSE(choose(open_one(), cancel)); }

TEST_F(GtkFileChooserFallback, SavingSuggestsTheName)
{
    FileChoice request { .mode = FileChoice::Mode::Save,
        .title = "Save As",
        .multiple = false,
        .filters = {},
        .folder = folder_.path(),
        .suggested_name = "picture.png",
        .parent = nullptr };
    auto chosen = choose(request, [&](GtkFileChooserDialog* dialog) {
        g_autofree char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
        EXPECT_STREQ(name, "picture.png");
        // As the user does, once the folder is there: the dialog checks it before it answers.
        EXPECT_TRUE(shows_the_folder(GTK_FILE_CHOOSER(dialog)));
        auto* save = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        ASSERT_TRUE(save);
        gtk_button_clicked(GTK_BUTTON(save));
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, std::vector<std::filesystem::path> { folder_.path() / "picture.png" });
}

// A portal on the bus that has no file chooser (this process owns its name
// and answers nothing): GTK's dialog all the same.
TEST_F(GtkFileChooserFallback, APortalWithoutAFileChooserFallsBackToGtk)
{
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus);
    bool owned = false;
    auto owner = g_bus_own_name_on_connection(
        bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, char const*, gpointer data) { *static_cast<bool*>(data) = true; }, nullptr, &owned,
        nullptr);
    ASSERT_TRUE(run_until([&] { return owned; }));
    EXPECT_FALSE(choose(open_one(), cancel));
    g_bus_unown_name(owner);
}

}
