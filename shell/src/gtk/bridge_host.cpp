/*
 * Receives page calls from a window's web view, hands them to the application core and returns the
 * core's answers to the page. The message itself is the way back: it waits in a map under its call
 * number until reply is called with that number. The same signal wiring tells the core when a
 * committed load has replaced a page. Everything the handlers need comes from the window record
 * passed as their data.
 */
#include "bridge_host.h"

#include <cstdint>
#include <map>
#include <system_error>

#include "../bridge/protocol.h"

namespace shell {

namespace {

namespace messages = bridge_messages;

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
    auto* reply = webkit_user_message_new(messages::reply, g_variant_new(messages::reply_type, ok, text.c_str()));
    webkit_user_message_send_reply(message, reply);
}

// Finding the number and erasing it go together, so each call is answered at most once; a number
// no longer in the map is dropped silently. A success travels as compact JSON text with true, a
// failure as its plain message with false.
void reply(std::uint64_t call, base::Result<nlohmann::json> const& answer)
{
    auto& calls = pending_calls();
    auto found = calls.find(call);
    if (found == calls.end())
        return;
    auto message = std::move(found->second);
    calls.erase(found);
    if (answer)
        send_reply(message.get(), true, answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    else
        send_reply(message.get(), false, answer.error().message);
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data)
{
    // FALSE leaves messages of other names to other handlers; TRUE below claims the message, even
    // when it is malformed.
    if (g_strcmp0(webkit_user_message_get_name(message), messages::call) != 0)
        return FALSE;
    auto& native = *static_cast<GtkNativeWindow*>(data);
    auto incoming = read_call_message(webkit_user_message_get_parameters(message));
    if (!incoming) {
        send_reply(message, false, "invalid call: the message is malformed");
        return TRUE;
    }

    static std::uint64_t next_call = 1;
    auto call = next_call++;
    // The reference taken here lets the answer come after this handler has returned. The entry
    // must exist before page_call, which is given reply and could use it at once.
    pending_calls().emplace(call, GObjectPtr<WebKitUserMessage>(WEBKIT_USER_MESSAGE(g_object_ref(message))));
    // The window is held weakly by the record, so it may be gone by now; the call then goes on
    // with a null window and an empty label.
    incoming->window = native.window.lock();
    incoming->webview_label = incoming->window ? incoming->window->label : std::string();
    native.backend->core().page_call(std::move(*incoming), call, reply);
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    // Only a commit puts the new page in place of the old one; a load that has merely started can
    // still fail and leave the old page showing.
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    auto& native = *static_cast<GtkNativeWindow*>(data);
    if (auto window = native.window.lock())
        native.backend->core().page_replaced(*window);
}

bool holds_module(std::filesystem::path const& directory)
{
    std::error_code error;
    return std::filesystem::is_regular_file(directory / module_file, error);
}

}

std::optional<IncomingCall> read_call_message(GVariant* parameters)
{
    // This check guards the literal format below: if the call type changes, the format and its
    // variables must change with it.
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(messages::call_type)))
        return std::nullopt;
    char const* text = nullptr;
    char const* frame_url = nullptr;
    gboolean main_frame = FALSE;
    char const* frame_origin = nullptr;
    g_variant_get(parameters, "(&s&sb&s)", &text, &frame_url, &main_frame, &frame_origin);
    // Window and label stay empty because the message cannot supply them; on_user_message fills
    // them in from its record.
    return IncomingCall {
        .message = text,
        .frame_url = frame_url,
        .frame_origin = frame_origin,
        .main_frame = static_cast<bool>(main_frame),
        .window = nullptr,
        .webview_label = {},
    };
}

void attach_bridge(GtkNativeWindow& native)
{
    // The record is passed by bare address, so it must not move or go away while these handlers
    // are connected.
    g_signal_connect(native.web_view, "user-message-received", G_CALLBACK(on_user_message), &native);
    g_signal_connect(native.web_view, "load-changed", G_CALLBACK(on_load_changed), &native);
}

std::optional<std::filesystem::path> web_extension_directory()
{
    std::error_code error;
    // The link names the running executable whatever the working directory is. If it cannot be
    // read, only the build folder, where compiled in, is left to try.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        auto folder = executable.parent_path();
        // For an executable in /usr/bin the second candidate is
        // /usr/bin/../lib/tandrel-desktop/web-extensions, returned normalised as
        // /usr/lib/tandrel-desktop/web-extensions.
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
