/*
 * Each page call arrives as a WebKit user message, is read into an IncomingCall and dispatched to
 * the core under a fresh number, while the message waits in the backend's pending calls. The
 * answer comes back with that number, which finds the message to reply on. Both signal handlers
 * get the window record as a raw pointer, so it must stay in place while they are connected.
 */
#include "bridge_host.h"

#include <cstdint>
#include <string_view>
#include <system_error>

#include <base/installed_files.h>
#include <shell/internal/protocol.h>

namespace shell {

namespace {

namespace messages = bridge_messages;

// The module's file name and where it is installed, relative to the
// executable, are the application's to choose (its build sets them).
constexpr char module_file[] = SHELL_WEB_PROCESS_MODULE_FILE;
constexpr char installed_folder[] = SHELL_WEB_PROCESS_INSTALLED_FOLDER;

void send_reply(WebKitUserMessage* message, bool ok, std::string const& text)
{
    auto* reply = webkit_user_message_new(messages::reply, g_variant_new(messages::reply_type, ok, text.c_str()));
    webkit_user_message_send_reply(message, reply);
}

// A call is answered at most once: its entry leaves the map with the first answer, and a later one
// with the same number finds nothing and is dropped.
void reply(PendingCalls& pending, std::uint64_t call, base::Result<nlohmann::json> const& answer)
{
    auto& calls = pending.by_call;
    auto found = calls.find(call);
    if (found == calls.end())
        return;
    // Moved out before the erase, which would otherwise drop the reference the reply still needs.
    auto message = std::move(found->second);
    calls.erase(found);
    // The replace handler turns invalid UTF-8 into U+FFFD; the default one would make dump throw.
    if (answer)
        send_reply(message.get(), true, answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    else
        send_reply(message.get(), false, answer.error().message);
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data)
{
    // FALSE leaves a message of another name to other handlers.
    if (g_strcmp0(webkit_user_message_get_name(message), messages::call) != 0)
        return FALSE;
    auto& native = *static_cast<GtkNativeWindow*>(data);
    auto incoming =
        read_call_message(webkit_user_message_get_parameters(message), webkit_web_view_get_uri(native.web_view));
    if (!incoming) {
        // Answered even so, so the sender gets an error instead of waiting.
        send_reply(message, false, "invalid call: the message is malformed");
        return TRUE;
    }

    auto const& pending = native.backend->pending_calls();
    auto call = pending->next_call++;
    // The signal only lends the message, so the map takes a reference of its own. It is stored
    // before the dispatch, so an answer given during the dispatch finds it too.
    pending->by_call.emplace(call, GObjectPtr<WebKitUserMessage>(WEBKIT_USER_MESSAGE(g_object_ref(message))));
    incoming->window = native.window.lock();
    incoming->webview_label = incoming->window ? incoming->window->label : std::string();
    // The callback holds the pending calls weakly: an answer that comes after they are gone does
    // nothing.
    dispatch_page_call(native.backend->core(), std::move(*incoming), call,
        [weak = std::weak_ptr(pending)](std::uint64_t call, base::Result<nlohmann::json> const& answer) {
            if (auto pending = weak.lock())
                reply(*pending, call, answer);
        });
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    // Until the commit the old page is still the one shown, and the load may yet fail.
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    auto& native = *static_cast<GtkNativeWindow*>(data);
    if (auto window = native.window.lock())
        native.backend->core().page_replaced(*window);
}

// A URL without its fragment, which a same-document navigation changes.
std::string_view without_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

bool holds_module(std::filesystem::path const& directory)
{
    // With an error code, a folder that cannot be read counts as having no module instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(directory / module_file, error);
}

}

std::optional<IncomingCall> read_call_message(GVariant* parameters, char const* shown_uri)
{
    // Checked first because g_variant_get requires a value that fits its format string.
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(messages::call_type)))
        return std::nullopt;
    char const* text = nullptr;
    char const* frame_url = nullptr;
    gboolean main_frame = FALSE;
    char const* frame_origin = nullptr;
    // The & formats lend pointers into `parameters`, valid only while it lives.
    g_variant_get(parameters, "(&s&sb&s)", &text, &frame_url, &main_frame, &frame_origin);
    // "page#a" and "page#b" match; with no shown URI, no call counts as the main frame's.
    bool shown = shown_uri && without_fragment(frame_url) == without_fragment(shown_uri);
    return IncomingCall {
        .message = text,
        .frame_url = frame_url,
        .frame_origin = frame_origin,
        .main_frame = main_frame && shown,
        .window = nullptr,
        .webview_label = {},
    };
}

void attach_bridge(GtkNativeWindow& native)
{
    g_signal_connect(native.web_view, "user-message-received", G_CALLBACK(on_user_message), &native);
    g_signal_connect(native.web_view, "load-changed", G_CALLBACK(on_load_changed), &native);
}

std::optional<std::filesystem::path> web_process_module_folder()
{
    if (auto executable = base::running_executable()) {
        if (auto found =
                base::find_beside_executable(*executable, { "web-extensions", installed_folder }, holds_module))
            return found;
    }
#ifdef SHELL_WEB_PROCESS_BUILD_FOLDER
    if (std::filesystem::path built(SHELL_WEB_PROCESS_BUILD_FOLDER); holds_module(built))
        return built;
#endif
    return std::nullopt;
}

}
