// A window's own view for a service page that cannot load: in place of the
// web view, it says what failed and where, offers to try again, and tries
// again by itself: when the network comes back, and otherwise after a wait
// that grows with each failure (retry_schedule.h). The web view comes back,
// on the address that failed, once a load commits.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "load_failure.h"

namespace shell {

class LoadErrorView {
public:
    // `stack` holds the web view; the view adds itself beside it.
    LoadErrorView(GtkStack* stack, WebKitWebView*);
    ~LoadErrorView();
    LoadErrorView(LoadErrorView const&) = delete;
    LoadErrorView& operator=(LoadErrorView const&) = delete;

    // A main-frame load of `url` failed: shows the view (or updates it) and
    // plans the next try.
    void show(std::string url, LoadFailure);
    // A page committed: the web view is back.
    void page_committed();
    bool shown() const { return failed_url_.has_value(); }
    // Tries the failed address again now (the button, the reload keys).
    void try_again();

private:
    static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer);
    static gboolean on_timer(gpointer);
    void schedule(std::chrono::milliseconds);
    void cancel_timer();

    GtkStack* stack_;
    WebKitWebView* web_view_;
    GtkWidget* view_;  // owned by the stack
    GtkWidget* heading_;
    GtkWidget* explanation_;
    GtkWidget* address_;
    GNetworkMonitor* network_;  // the process's default monitor, not owned
    std::optional<std::string> failed_url_;
    unsigned failures_ = 0;
    guint timer_ = 0;
    std::optional<std::chrono::steady_clock::time_point> last_try_;
    bool loading_ = false;  // a try is on its way
};

}
