/*
 * Swaps an error view into the window's stack when a load fails and drives the retries until a
 * page commits. A failure fills in the labels, shows the view and starts a timer; the timer, the
 * button or a returning network then leads to try_again, which loads the stored address. That load
 * ends in another show, with a longer count of failures, or in page_committed, which clears the
 * state and brings the web view back. The stored address doubles as the mark that the view is
 * shown.
 */
#include "load_error_view.h"

#include "retry_schedule.h"

namespace shell {

namespace {

constexpr char stack_page[] = "load-error";

// The start page's colours: the view stands in for the service's pages in
// the same window.
constexpr char style[] = R"css(
.load-error { background-color: #0a0a1a; color: #e2e8f0; }
.load-error label { color: #e2e8f0; }
.load-error .heading { font-size: 28px; font-weight: bold; }
.load-error .explanation { font-size: 15px; color: #94a3b8; }
.load-error .address { font-size: 13px; color: #94a3b8; }
.load-error button {
    background-image: linear-gradient(135deg, #f59e0b, #ea580c);
    background-color: #ea580c; color: #ffffff; border: none; box-shadow: none;
    border-radius: 14px; padding: 10px 28px; font-size: 15px; font-weight: 600; text-shadow: none;
}
.load-error button label { color: #ffffff; }
.load-error button:hover { background-image: linear-gradient(135deg, #fbbf24, #f97316); }
)css";

// The provider applies to the whole screen, so one serves the views of all windows; adding it per
// view would pile up copies.
void add_style_once()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, style, -1, nullptr);
    gtk_style_context_add_provider_for_screen(
        gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

GtkWidget* label(char const* style_class)
{
    auto* widget = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(widget), 60);
    gtk_label_set_justify(GTK_LABEL(widget), GTK_JUSTIFY_CENTER);
    gtk_label_set_selectable(GTK_LABEL(widget), FALSE);
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), style_class);
    return widget;
}

}

LoadErrorView::LoadErrorView(GtkStack* stack, WebKitWebView* web_view)
    : stack_(stack)
    , web_view_(web_view)
    , view_(gtk_event_box_new())
    , heading_(label("heading"))
    , explanation_(label("explanation"))
    , address_(label("address"))
    , network_(g_network_monitor_get_default())
{
    add_style_once();
    gtk_style_context_add_class(gtk_widget_get_style_context(view_), "load-error");
    // The address is the page's, so it is shown as text, never as markup.
    gtk_label_set_ellipsize(GTK_LABEL(address_), PANGO_ELLIPSIZE_MIDDLE);
    // Undoes the wrapping that label() turned on, so a long address stays on one line and is
    // shortened in the middle, keeping its start and end readable.
    gtk_label_set_line_wrap(GTK_LABEL(address_), FALSE);
    auto* button = gtk_button_new_with_mnemonic("_Try Again");
    gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
    g_signal_connect_swapped(button, "clicked", G_CALLBACK(+[](LoadErrorView* view) { view->try_again(); }), this);

    auto* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
    gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(column), heading_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), explanation_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), address_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), button, FALSE, FALSE, 12);
    gtk_container_add(GTK_CONTAINER(view_), column);
    // Must come before any switch to this view, as GtkStack only switches to a child that is
    // itself visible.
    gtk_widget_show_all(view_);
    gtk_stack_add_named(stack_, view_, stack_page);
    g_signal_connect(network_, "network-changed", G_CALLBACK(on_network_changed), this);
}

LoadErrorView::~LoadErrorView()
{
    // The timer and the process-wide monitor both hold a pointer to this view and could call it
    // after it is gone.
    cancel_timer();
    g_signal_handlers_disconnect_by_data(network_, this);
}

void LoadErrorView::show(std::string url, LoadFailure failure)
{
    loading_ = false;
    // Counted before the delay is chosen, so the first failure asks for retry_delay(1).
    ++failures_;
    auto text = describe(failure);
    gtk_label_set_text(GTK_LABEL(heading_), text.heading.c_str());
    gtk_label_set_text(GTK_LABEL(explanation_), text.explanation.c_str());
    gtk_label_set_text(GTK_LABEL(address_), url.c_str());
    // Read before the stack switches, because hiding the web view takes the focus from it.
    bool focus_was_in_page = gtk_widget_has_focus(GTK_WIDGET(web_view_));
    failed_url_ = std::move(url);
    gtk_stack_set_visible_child(stack_, view_);
    // The keys go on working: the view's button takes the focus from the hidden page.
    if (focus_was_in_page || !gtk_widget_get_visible(GTK_WIDGET(web_view_)))
        gtk_widget_child_focus(view_, GTK_DIR_TAB_FORWARD);
    schedule(retry_delay(failures_));
}

void LoadErrorView::page_committed()
{
    // Commits also arrive for ordinary page loads, when there is nothing to undo.
    if (!failed_url_)
        return;
    cancel_timer();
    failed_url_.reset();
    // Starts afresh, so a later failure gets the first, shortest wait again.
    failures_ = 0;
    loading_ = false;
    last_try_.reset();
    auto* focus = gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel(view_)));
    bool focus_was_here = focus && gtk_widget_is_ancestor(focus, view_);
    gtk_stack_set_visible_child(stack_, GTK_WIDGET(web_view_));
    if (focus_was_here)
        gtk_widget_grab_focus(GTK_WIDGET(web_view_));
}

void LoadErrorView::try_again()
{
    if (!failed_url_)
        return;
    // A wait still running would otherwise start a second load on top of this one.
    cancel_timer();
    last_try_ = std::chrono::steady_clock::now();
    // Holds back only the network handler; the button can still start the load again. The address
    // stays set, so the view remains up until a page commits.
    loading_ = true;
    webkit_web_view_load_uri(web_view_, failed_url_->c_str());
}

void LoadErrorView::schedule(std::chrono::milliseconds delay)
{
    // Keeps at most one timer pending: a new wait replaces the old one.
    cancel_timer();
    timer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), on_timer, this, nullptr);
}

void LoadErrorView::cancel_timer()
{
    if (timer_)
        g_source_remove(timer_);
    timer_ = 0;
}

gboolean LoadErrorView::on_timer(gpointer data)
{
    auto& view = *static_cast<LoadErrorView*>(data);
    // Cleared first because try_again calls cancel_timer, which would otherwise remove the source
    // now running; the return value removes it instead.
    view.timer_ = 0;
    view.try_again();
    return G_SOURCE_REMOVE;
}

// The network is back: try now, unless a try is on its way or began less
// than network_retry_gap ago (then at that mark), so a monitor that reports
// again and again cannot make the tries a loop.
void LoadErrorView::on_network_changed(GNetworkMonitor*, gboolean available, gpointer data)
{
    auto& view = *static_cast<LoadErrorView*>(data);
    if (!available || !view.failed_url_ || view.loading_)
        return;
    auto now = std::chrono::steady_clock::now();
    if (view.last_try_ && now - *view.last_try_ < network_retry_gap) {
        // Were the gap 5 s and the last try 2 s ago, this would wait 3 s. Repeated reports aim at
        // the same moment, so they do not push the try back.
        view.schedule(std::chrono::duration_cast<std::chrono::milliseconds>(*view.last_try_ + network_retry_gap - now));
        return;
    }
    view.try_again();
}

}
