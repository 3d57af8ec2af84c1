/*
 * Carries calls from the web process to the page-call dispatcher and sends the answers back on the
 * messages that asked. A call arrives in on_user_message, which keeps the message under a fresh
 * number and passes that number on together with reply; reply takes the message out again by its
 * number and answers it. A committed load makes the window's page listeners go. Finding the folder
 * with the web-process module is a separate search that shares no state with the calls.
 */
#include "bridge_gtk.h"

#include <cstdint>
#include <map>
#include <system_error>

#include "../bridge/dispatch.h"

namespace shell {

namespace {

constexpr char call_message[] = "tandrel-bridge-call";
constexpr char reply_message[] = "tandrel-bridge-reply";
constexpr char module_file[] = "libtandrel-web-extension.so";

// Calls waiting for their answer, by call number. Main thread only. Kept for
// the life of the process, so that nothing is released after the toolkit.
std::map<std::uint64_t, GObjectPtr<WebKitUserMessage>>& pending_calls()
{
    static auto* calls = new std::map<std::uint64_t, GObjectPtr<WebKitUserMessage>>;
    return *calls;
}

void send_reply(WebKitUserMessage* message, bool ok, std::string const& text)
{
    auto* reply = webkit_user_message_new(reply_message, g_variant_new("(bs)", ok, text.c_str()));
    webkit_user_message_send_reply(message, reply);
}

// An unknown number is ignored, so a second answer to the same call does nothing. The entry leaves
// the map before the reply is sent, and the last use of the kept reference is here.
void reply(std::uint64_t call, Result<nlohmann::json> const& answer)
{
    auto& calls = pending_calls();
    auto found = calls.find(call);
    if (found == calls.end())
        return;
    auto message = std::move(found->second);
    calls.erase(found);
    // Invalid UTF-8 in the answer turns into replacement characters; dump's default handler would
    // throw.
    if (answer)
        send_reply(message.get(), true, answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    else
        send_reply(message.get(), false, answer.error().message);
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data)
{
    if (g_strcmp0(webkit_user_message_get_name(message), call_message) != 0)
        return FALSE;
    auto& native = *static_cast<GtkNativeWindow*>(data);
    auto* parameters = webkit_user_message_get_parameters(message);
    // Checked before unpacking, because g_variant_get needs a value that fits its format string.
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssb)"))) {
        send_reply(message, false, "invalid call: the message is malformed");
        return TRUE;
    }
    char const* text = nullptr;
    char const* frame_url = nullptr;
    gboolean main_frame = FALSE;
    // The "&s" strings are borrowed from the message's parameters: they are not freed here and
    // last only as long as those do.
    g_variant_get(parameters, "(&s&sb)", &text, &frame_url, &main_frame);

    static std::uint64_t next_call = 1;
    auto call = next_call++;
    // Stored before the dispatch, so that an answer given during it already finds its message. The
    // added reference keeps the message alive after this handler returns.
    pending_calls().emplace(call, GObjectPtr<WebKitUserMessage>(WEBKIT_USER_MESSAGE(g_object_ref(message))));
    auto window = native.window.lock();
    // Read before the window pointer is moved away below; a window that is gone gives an empty
    // label.
    auto label = window ? window->label : std::string();
    dispatch_page_call(native.backend->app(), { text, frame_url, std::move(window), std::move(label) }, call, reply);
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    auto& native = *static_cast<GtkNativeWindow*>(data);
    if (auto window = native.window.lock())
        forget_page_listeners(AppHandle(native.backend->app().shared_from_this()), *window);
}

bool holds_module(std::filesystem::path const& directory)
{
    std::error_code error;
    return std::filesystem::is_regular_file(directory / module_file, error);
}

}

void attach_bridge(GtkNativeWindow& native)
{
    g_signal_connect(native.web_view, "user-message-received", G_CALLBACK(on_user_message), &native);
    g_signal_connect(native.web_view, "load-changed", G_CALLBACK(on_load_changed), &native);
}

std::optional<std::filesystem::path> web_extension_directory()
{
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        auto folder = executable.parent_path();
        for (auto const& candidate : { folder / "web-extensions", folder / ".." / "lib" / "tandrel-desktop" / "web-extensions" })
            if (holds_module(candidate))
                return candidate.lexically_normal();
    }
#ifdef TANDREL_WEB_EXTENSION_BUILD_DIR
    if (std::filesystem::path built(TANDREL_WEB_EXTENSION_BUILD_DIR); holds_module(built))
        return built;
#endif
    return std::nullopt;
}

}
