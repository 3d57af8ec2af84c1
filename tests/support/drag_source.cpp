// drag_source X Y URI...: a second X client that offers the URIs as
// text/uri-list when the pointer drags from its window, which it shows at
// (X, Y), 100 by 100 pixels. The test drives the pointer (xdotool). Prints
// "ready" once the window is on screen, then "drag ended: accepted" or
// "drag ended: refused" when the drop target has answered, and exits.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtk/gtk.h>

namespace {

std::vector<char*> uris;
bool refused = false;

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer)
{
    gtk_selection_data_set_uris(data, uris.data());
}

gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer)
{
    refused = true;
    return TRUE;  // no animation back to the source
}

void on_end(GtkWidget*, GdkDragContext*, gpointer)
{
    std::printf("drag ended: %s\n", refused ? "refused" : "accepted");
    std::fflush(stdout);
    gtk_main_quit();
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer)
{
    std::printf("ready\n");
    std::fflush(stdout);
    return FALSE;
}

}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: drag_source X Y URI...\n");
        return 2;
    }
    for (int i = 3; i < argc; ++i)
        uris.push_back(argv[i]);
    uris.push_back(nullptr);

    auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    auto* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    GtkTargetEntry target { const_cast<char*>("text/uri-list"), 0, 0 };
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
    g_signal_connect(area, "drag-failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(area, "drag-end", G_CALLBACK(on_end), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
