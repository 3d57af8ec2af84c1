// Asking the user, in an info bar above the web view, whether the page may
// use the microphone or the camera. Each answer is remembered by origin and
// device in the application's data folder (remembered_answers.h), so a page
// asks once; requests wait in line while one is shown.
#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <shell/app_handle.h>
#include <shell/internal/gobject_ptr.h>

#include "remembered_answers.h"

namespace shell {

class PermissionPrompt {
public:
    explicit PermissionPrompt(std::filesystem::path answers_file);
    ~PermissionPrompt();
    PermissionPrompt(PermissionPrompt const&) = delete;
    PermissionPrompt& operator=(PermissionPrompt const&) = delete;

    // The info bar, which the window places above the web view.
    GtkWidget* widget() const { return bar_.get(); }

    // Decides a request of `origin`'s page for the devices in `kinds`
    // ("microphone", "camera"): at once when every one was answered before
    // (any refusal refuses), otherwise by asking. Returns whether it was
    // refused at once, so the caller can say so.
    bool decide(WebKitPermissionRequest*, std::string origin, std::vector<std::string> kinds);
    // The page went away: what it still waited for is refused.
    void page_changed();

private:
    struct Pending {
        GObjectPtr<WebKitPermissionRequest> request;
        std::string origin;
        std::vector<std::string> kinds;
    };
    static void on_response(GtkInfoBar*, gint response, gpointer);
    void show_next();
    void answer(bool allowed);

    std::filesystem::path answers_file_;
    RememberedAnswers answers_;
    GObjectPtr<GtkWidget> bar_;  // a GtkInfoBar
    GtkWidget* message_;
    std::deque<Pending> pending_;
};

// Where a window keeps the answers: "permissions.json" in the application's data folder.
base::Result<std::filesystem::path> permission_answers_file(AppHandle const&);

// What the bar says a page asks for: "your microphone", "your camera and microphone".
std::string devices_asked_for(std::vector<std::string> const& kinds);

}
