/*
 * Answers microphone and camera requests from remembered answers, or queues them and asks about
 * one at a time. decide settles what it can and queues the rest, and show_next puts the front of
 * pending_ in the bar. A button press goes through on_response to answer, which stores and writes
 * the choice, answers the request and moves on. While the bar asks a question, the front of
 * pending_ is the request it is about, so a change to the queue must also update or hide the bar.
 */
#include "permission_prompt.h"

#include <algorithm>

#include <base/try.h>
#include <shell/diagnostics.h>

namespace shell {

namespace {

// Counts the request on show as well: with 16 in pending_, the next one is refused without a
// question.
constexpr std::size_t max_waiting = 16;

}

base::Result<std::filesystem::path> permission_answers_file(AppHandle const& app)
{
    return TRY(app.data_dir()) / "permissions.json";
}

std::string devices_asked_for(std::vector<std::string> const& kinds)
{
    bool camera = std::ranges::find(kinds, "camera") != kinds.end();
    bool microphone = std::ranges::find(kinds, "microphone") != kinds.end();
    if (camera && microphone)
        return "your camera and microphone";
    return camera ? "your camera" : "your microphone";
}

PermissionPrompt::PermissionPrompt(std::filesystem::path answers_file)
    : answers_file_(std::move(answers_file))
    , bar_(GTK_WIDGET(g_object_ref_sink(
          gtk_info_bar_new_with_buttons("_Deny", GTK_RESPONSE_REJECT, "_Allow", GTK_RESPONSE_ACCEPT, nullptr))))
    , message_(gtk_label_new(""))
{
    if (auto read = read_remembered_answers(answers_file_))
        answers_ = std::move(*read);
    else
        write_diagnostic_line(
            "[shell] remembered permissions not read, so each is asked again: ", read.error().message);
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_.get()), GTK_MESSAGE_QUESTION);
    gtk_label_set_line_wrap(GTK_LABEL(message_), TRUE);
    gtk_label_set_xalign(GTK_LABEL(message_), 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_.get()))), message_);
    gtk_widget_show(message_);
    g_signal_connect(bar_.get(), "response", G_CALLBACK(on_response), this);
    // Keeps a gtk_widget_show_all on the window from opening the bar with no question in it. It
    // skips the label too, hence the explicit show above.
    gtk_widget_set_no_show_all(bar_.get(), TRUE);
}

PermissionPrompt::~PermissionPrompt()
{
    // Waiting requests are refused first; then the handler goes, because the bar may outlive this
    // object through other references.
    page_changed();
    g_signal_handlers_disconnect_by_data(bar_.get(), this);
}

bool PermissionPrompt::decide(WebKitPermissionRequest* request, std::string origin, std::vector<std::string> kinds)
{
    bool all_allowed = true;
    for (auto const& kind : kinds) {
        auto answer = remembered(answers_, origin, kind);
        // One remembered refusal settles the whole request: with the camera denied and the
        // microphone never asked about, it is refused with no question.
        if (answer && !*answer) {
            webkit_permission_request_deny(request);
            return true;
        }
        all_allowed = all_allowed && answer.value_or(false);
    }
    if (all_allowed) {
        webkit_permission_request_allow(request);
        return false;
    }
    if (pending_.size() >= max_waiting) {
        webkit_permission_request_deny(request);
        return true;
    }
    pending_.push_back({ GObjectPtr<WebKitPermissionRequest>(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))),
        std::move(origin), std::move(kinds) });
    // With more than one waiting, the bar already shows the front, and answer brings up the next.
    if (pending_.size() == 1)
        show_next();
    return false;
}

void PermissionPrompt::page_changed()
{
    for (auto& waiting : pending_)
        webkit_permission_request_deny(waiting.request.get());
    pending_.clear();
    gtk_widget_hide(bar_.get());
}

void PermissionPrompt::show_next()
{
    // Requests that an answer just given settles need no question.
    while (!pending_.empty()) {
        auto const& front = pending_.front();
        auto settled = std::ranges::all_of(
            front.kinds, [&](auto const& kind) { return remembered(answers_, front.origin, kind).has_value(); });
        if (!settled)
            break;
        // The dereference relies on the check above that each kind has an answer. Once the camera
        // and microphone are both allowed, a waiting request for the camera alone is allowed here.
        auto allowed = std::ranges::all_of(
            front.kinds, [&](auto const& kind) { return *remembered(answers_, front.origin, kind); });
        if (allowed)
            webkit_permission_request_allow(front.request.get());
        else
            webkit_permission_request_deny(front.request.get());
        pending_.pop_front();
    }
    if (pending_.empty()) {
        gtk_widget_hide(bar_.get());
        return;
    }
    auto const& next = pending_.front();
    // The origin is the page's, so it goes in as text, not markup.
    auto text = next.origin + " wants to use " + devices_asked_for(next.kinds) + ".";
    gtk_label_set_text(GTK_LABEL(message_), text.c_str());
    gtk_widget_show(bar_.get());
}

void PermissionPrompt::answer(bool allowed)
{
    if (pending_.empty())
        return;
    auto answered = std::move(pending_.front());
    pending_.pop_front();
    // An answer for both devices becomes one entry for each, so a later request for the camera
    // alone finds it; an earlier answer for either is overwritten.
    for (auto const& kind : answered.kinds)
        remember(answers_, answered.origin, kind, allowed);
    if (auto written = write_remembered_answers(answers_file_, answers_); !written)
        write_diagnostic_line(
            "[shell] the answer is kept until the app ends, not remembered: ", written.error().message);
    if (allowed)
        webkit_permission_request_allow(answered.request.get());
    else
        webkit_permission_request_deny(answered.request.get());
    show_next();
}

void PermissionPrompt::on_response(GtkInfoBar*, gint response, gpointer data)
{
    // Any response other than the Allow button's counts as a refusal and is remembered as one.
    static_cast<PermissionPrompt*>(data)->answer(response == GTK_RESPONSE_ACCEPT);
}

}
