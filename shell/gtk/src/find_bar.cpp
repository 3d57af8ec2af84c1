/*
 * Turns the text of a search entry into searches by the web view's find controller, and shows the
 * position among the matches in a label. search() and move() set position_ ahead and start the
 * work; the controller's signals then reach on_found(), on_counted() or on_not_found(), which
 * settle position_ and show it. WebKit tells how many matches there are but not which one is
 * selected, so the current number is worked out here by counting steps.
 */
#include "find_bar.h"

#include <string>

namespace shell {

MatchPosition step(MatchPosition position, bool forward)
{
    if (position.count == 0)
        return {};
    // A count without a current match is taken as standing on the first.
    unsigned current = position.current == 0 ? 1 : position.current;
    // Of 5 matches, forward goes from 2 to 3 and from 5 to 1 (5 % 5 + 1); back goes from 1 to 5.
    if (forward)
        current = current % position.count + 1;
    else
        current = current == 1 ? position.count : current - 1;
    return { current, position.count };
}

namespace {

// Wrapping has to agree with step(), which wraps too; otherwise the label would go on to 1 while
// the page stayed at its last match.
constexpr guint32 find_options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

}

// g_object_ref_sink makes the bar this object's own, whether or not a window holds it; the entry
// and the label belong to the containers they are packed in.
FindBar::FindBar(WebKitWebView* web_view)
    : web_view_(web_view)
    , controller_(webkit_web_view_get_find_controller(web_view))
    , bar_(GTK_WIDGET(g_object_ref_sink(gtk_search_bar_new())))
    , entry_(gtk_search_entry_new())
    , status_(gtk_label_new(""))
{
    gtk_entry_set_width_chars(GTK_ENTRY(entry_), 30);
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "Find in page");
    auto* previous = gtk_button_new_from_icon_name("go-up-symbolic", GTK_ICON_SIZE_BUTTON);
    auto* next = gtk_button_new_from_icon_name("go-down-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(previous, "Previous match (Shift+Enter)");
    gtk_widget_set_tooltip_text(next, "Next match (Enter)");
    // The buttons work through the window's actions, not through this object: they need a "win"
    // action group with these names above them.
    gtk_actionable_set_action_name(GTK_ACTIONABLE(previous), "win.find-previous");
    gtk_actionable_set_action_name(GTK_ACTIONABLE(next), "win.find-next");
    // Without this a click would take the focus from the entry, and typing would no longer reach
    // it.
    gtk_widget_set_can_focus(previous, FALSE);
    gtk_widget_set_can_focus(next, FALSE);

    auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(box), entry_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), previous, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), next, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), status_, FALSE, FALSE, 6);
    gtk_container_add(GTK_CONTAINER(bar_.get()), box);
    // The entry sits inside a box, not directly in the search bar, so the bar has to be told which
    // one it is.
    gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar_.get()), GTK_ENTRY(entry_));
    gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar_.get()), TRUE);
    gtk_widget_show_all(bar_.get());

    g_signal_connect(entry_, "search-changed", G_CALLBACK(on_search_changed), this);
    g_signal_connect(entry_, "activate", G_CALLBACK(on_activate), this);
    g_signal_connect(entry_, "key-press-event", G_CALLBACK(on_entry_key_press), this);
    g_signal_connect(entry_, "stop-search", G_CALLBACK(on_stop_search), this);
    g_signal_connect(controller_, "found-text", G_CALLBACK(on_found), this);
    g_signal_connect(controller_, "failed-to-find-text", G_CALLBACK(on_not_found), this);
    g_signal_connect(controller_, "counted-matches", G_CALLBACK(on_counted), this);
    // The close button hides the bar the same way Escape does.
    g_signal_connect_swapped(bar_.get(), "notify::search-mode-enabled", G_CALLBACK(+[](FindBar* bar) {
        if (!gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar->bar_.get())))
            bar->close();
    }),
        this);
}

FindBar::~FindBar()
{
    // The controller lives on with the web view, and a container may still hold the widgets; a
    // later signal would reach a deleted FindBar. The web view must still exist here, since it
    // owns the controller.
    g_signal_handlers_disconnect_by_data(controller_, this);
    g_signal_handlers_disconnect_by_data(entry_, this);
    g_signal_handlers_disconnect_by_data(bar_.get(), this);
}

bool FindBar::is_open() const { return gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar_.get())); }

void FindBar::open()
{
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_.get()), TRUE);
    gtk_widget_grab_focus(entry_);
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
    // Showing the bar does not edit the text, so text already there has to be searched for here.
    if (gtk_entry_get_text_length(GTK_ENTRY(entry_)) > 0)
        search();
}

// Escape, or the close button: the page gets the focus back, without the highlighted matches.
void FindBar::close()
{
    // Switching the mode off fires the notify handler, which calls close() again from within; by
    // then the mode is off, so it goes no deeper.
    if (gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar_.get())))
        gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_.get()), FALSE);
    webkit_find_controller_search_finish(controller_);
    gtk_widget_grab_focus(GTK_WIDGET(web_view_));
}

void FindBar::search()
{
    char const* text = gtk_entry_get_text(GTK_ENTRY(entry_));
    // An empty entry clears the label, where a count of 0 would show "Not found".
    if (!text || !*text) {
        webkit_find_controller_search_finish(controller_);
        position_ = {};
        gtk_label_set_text(GTK_LABEL(status_), "");
        return;
    }
    // The first match is assumed selected; the count of 0 tells on_found() that this search has
    // not been counted yet.
    position_ = { 1, 0 };
    webkit_find_controller_search(controller_, text, find_options, G_MAXUINT);
    webkit_find_controller_count_matches(controller_, text, find_options, G_MAXUINT);
}

void FindBar::move(bool forward)
{
    if (!is_open()) {
        open();
        return;
    }
    // No text means no search to step through.
    if (gtk_entry_get_text_length(GTK_ENTRY(entry_)) == 0)
        return;
    // Moved before WebKit answers: on_found() then only has to show it.
    position_ = step(position_, forward);
    if (forward)
        webkit_find_controller_search_next(controller_);
    else
        webkit_find_controller_search_previous(controller_);
}

void FindBar::find_next() { move(true); }
void FindBar::find_previous() { move(false); }

void FindBar::show_position()
{
    if (position_.count == 0) {
        gtk_label_set_text(GTK_LABEL(status_), "Not found");
        return;
    }
    auto text = std::to_string(position_.current) + " of " + std::to_string(position_.count);
    gtk_label_set_text(GTK_LABEL(status_), text.c_str());
}

// GtkSearchEntry sends this after a short pause in typing, so a quickly typed word need not start
// a search for each letter.
void FindBar::on_search_changed(GtkSearchEntry*, gpointer data) { static_cast<FindBar*>(data)->search(); }

void FindBar::on_activate(GtkEntry*, gpointer data) { static_cast<FindBar*>(data)->find_next(); }

// Shift+Enter goes back a match, as Enter goes on.
gboolean FindBar::on_entry_key_press(GtkWidget*, GdkEventKey* event, gpointer data)
{
    bool enter =
        event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_ISO_Enter;
    if (enter && (event->state & GDK_SHIFT_MASK)) {
        static_cast<FindBar*>(data)->find_previous();
        // TRUE stops the key here, so the entry cannot also take it as Enter and step forward
        // again.
        return TRUE;
    }
    return FALSE;
}

void FindBar::on_stop_search(GtkSearchEntry*, gpointer data) { static_cast<FindBar*>(data)->close(); }

// WebKit counts the matches of a new search; after a step it reports only
// that one was found, so the count stays that of the search.
void FindBar::on_found(WebKitFindController*, guint count, gpointer data)
{
    auto& bar = *static_cast<FindBar*>(data);
    // A new search at { 1, 0 } that finds 12 shows "1 of 12". After a step to { 2, 12 } a report
    // of 1 must not be taken as the count, or the label would say "1 of 1".
    if (bar.position_.count == 0)
        on_counted(nullptr, count, data);
    else
        bar.show_position();
}

void FindBar::on_counted(WebKitFindController*, guint count, gpointer data)
{
    auto& bar = *static_cast<FindBar*>(data);
    bar.position_.count = count;
    // Keeps current within 1 to count, or at 0 when there are no matches: { 1, 0 } counted as 0
    // becomes { 0, 0 }, and a current of 5 with a count of 3 goes back to 1.
    if (bar.position_.current == 0 || bar.position_.current > count)
        bar.position_.current = count ? 1 : 0;
    bar.show_position();
}

void FindBar::on_not_found(WebKitFindController*, gpointer data)
{
    auto& bar = *static_cast<FindBar*>(data);
    // With the count back at 0, the next found-text signal is taken as that of a new search.
    bar.position_ = {};
    bar.show_position();
}

}
