// Finding the web views of the GTK backend's windows, for tests that look at
// what WebKit was given.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

// The first web view at or below `widget`.
inline WebKitWebView* web_view_in(GtkWidget* widget)
{
    if (WEBKIT_IS_WEB_VIEW(widget))
        return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    WebKitWebView* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* entry = children; entry && !found; entry = entry->next)
        found = web_view_in(GTK_WIDGET(entry->data));
    g_list_free(children);
    return found;
}

inline WebKitWebView* only_web_view()
{
    WebKitWebView* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    // The web view sits in the window's box, below a page's menu bar, the find bar and the like.
    for (GList* item = toplevels; item && !found; item = item->next) {
        if (GTK_IS_WINDOW(item->data))
            found = web_view_in(GTK_WIDGET(item->data));
    }
    g_list_free(toplevels);
    return found;
}
