// The find bar above a window's web view: searches the page as the user
// types, ignoring case and wrapping around, and says which match of how many
// is selected.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <shell/internal/gobject_ptr.h>

namespace shell {

// Which match of how many the bar shows, as the user moves through them.
struct MatchPosition {
    unsigned current = 0;  // 1-based; 0 while nothing is found
    unsigned count = 0;
};
// The position after moving one match on (forward) or back, wrapping around.
MatchPosition step(MatchPosition, bool forward);

class FindBar {
public:
    explicit FindBar(WebKitWebView*);
    ~FindBar();
    FindBar(FindBar const&) = delete;
    FindBar& operator=(FindBar const&) = delete;

    // The bar's widget, which the window places above the web view.
    GtkWidget* widget() const { return bar_.get(); }
    // Shows the bar with its text selected, so typing replaces it.
    void open();
    void close();
    bool is_open() const;
    void find_next();
    void find_previous();

private:
    static void on_search_changed(GtkSearchEntry*, gpointer);
    static void on_activate(GtkEntry*, gpointer);
    static gboolean on_entry_key_press(GtkWidget*, GdkEventKey*, gpointer);
    static void on_stop_search(GtkSearchEntry*, gpointer);
    static void on_found(WebKitFindController*, guint count, gpointer);
    static void on_not_found(WebKitFindController*, gpointer);
    static void on_counted(WebKitFindController*, guint count, gpointer);
    void search();
    void move(bool forward);
    void show_position();

    WebKitWebView* web_view_;
    WebKitFindController* controller_;  // owned by the web view
    GObjectPtr<GtkWidget> bar_;         // a GtkSearchBar
    GtkWidget* entry_;
    GtkWidget* status_;
    MatchPosition position_;
};

}
