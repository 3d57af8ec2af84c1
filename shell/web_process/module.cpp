// The web-process half of the page-to-host bridge, loaded by WebKit's web
// process. For each frame's new document it binds the bridge's global (named
// by the UI process when it loads the module) into that frame's own script context; each call goes to the UI process with
// the URL WebKit reports for the frame, whether it is the main frame, and the
// document's origin, all read when the call is made. The answer settles the
// call's promise in that frame only, unless the frame's document has changed since.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include <webkit2/webkit-web-extension.h>

#include <shell/internal/gobject_ptr.h>
#include <shell/internal/protocol.h>

namespace {

namespace messages = shell::bridge_messages;

WebKitWebExtension* extension = nullptr;
// The page global the entry point is bound to, as the UI process names it.
std::string bridge_global;

// A script world of the bridge's own: page scripts share the document with it
// but not its globals, so nothing they redefine changes what it reads there.
// Kept for the life of the process, which WebKit ends without unloading us.
WebKitScriptWorld* caller_world()
{
    static WebKitScriptWorld* world = webkit_script_world_new_with_name("shell-bridge-caller");
    return world;
}

// The origin of the frame's current document as its own realm sees it:
// "null" for an opaque origin (a sandboxed frame, a page served with a
// "sandbox" policy, data: documents). Empty when it cannot be read.
std::string frame_origin(WebKitFrame* frame)
{
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, caller_world());
    if (!context)
        return {};
    g_autoptr(JSCValue) origin = jsc_context_evaluate(context, "self.origin", -1);
    std::string text;
    if (origin && jsc_value_is_string(origin)) {
        g_autofree char* value = jsc_value_to_string(origin);
        text = value;
    }
    jsc_context_clear_exception(context);
    return text;
}

// Per frame, which document it shows: bumped whenever its window object is cleared.
std::unordered_map<std::uint64_t, std::uint64_t>& generations()
{
    static std::unordered_map<std::uint64_t, std::uint64_t> map;
    return map;
}

// What the entry point of one document knows about where it lives.
struct Binding {
    std::uint64_t page_id;
    std::uint64_t frame_id;
    std::uint64_t generation;
    shell::GObjectPtr<WebKitFrame> frame;
};

void free_binding(gpointer data) { delete static_cast<Binding*>(data); }

// One call waiting for its answer.
struct Pending {
    std::uint64_t frame_id;
    std::uint64_t generation;
    shell::GObjectPtr<JSCValue> resolve;
    shell::GObjectPtr<JSCValue> reject;
};

bool still_current(std::uint64_t frame_id, std::uint64_t generation)
{
    auto found = generations().find(frame_id);
    return found != generations().end() && found->second == generation;
}

void settle(JSCValue* function, JSCValue* argument)
{
    g_autoptr(JSCValue) ignored = jsc_value_function_call(function, JSC_TYPE_VALUE, argument, G_TYPE_NONE);
}

void reject_with(JSCValue* reject, char const* text)
{
    g_autoptr(JSCValue) error = jsc_value_new_string(jsc_value_get_context(reject), text);
    settle(reject, error);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(WebKitUserMessage) reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    // The calling document has gone: its call is dropped.
    if (!still_current(pending->frame_id, pending->generation))
        return;
    if (!reply) {
        reject_with(pending->reject.get(), "the host did not answer the call");
        return;
    }
    auto* parameters = webkit_user_message_get_parameters(reply);
    if (g_strcmp0(webkit_user_message_get_name(reply), messages::reply) != 0 || !parameters
        || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(messages::reply_type))) {
        reject_with(pending->reject.get(), "the host's answer is malformed");
        return;
    }
    gboolean ok = FALSE;
    char const* text = nullptr;
    g_variant_get(parameters, "(b&s)", &ok, &text);
    if (!ok) {
        reject_with(pending->reject.get(), text);
        return;
    }
    g_autoptr(JSCValue) value = jsc_value_new_from_json(jsc_value_get_context(pending->resolve.get()), text);
    if (!value) {
        reject_with(pending->reject.get(), "the host's answer is malformed");
        return;
    }
    settle(pending->resolve.get(), value);
}

// post(message, resolve, reject), bound to one frame's document.
void post_call(JSCValue* message, JSCValue* resolve, JSCValue* reject, gpointer data)
{
    auto const& binding = *static_cast<Binding*>(data);
    if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject))
        return;
    if (!jsc_value_is_string(message)) {
        reject_with(reject, "invalid call: the message is not JSON");
        return;
    }
    g_autofree char* text = jsc_value_to_string(message);
    if (std::strlen(text) > messages::max_call_message_bytes) {
        reject_with(reject, messages::call_message_too_large().c_str());
        return;
    }
    auto* page = extension ? webkit_web_extension_get_page(extension, binding.page_id) : nullptr;
    if (!page || !still_current(binding.frame_id, binding.generation)) {
        reject_with(reject, "the page has gone");
        return;
    }
    auto* frame = binding.frame.get();
    char const* uri = webkit_frame_get_uri(frame);
    auto origin = frame_origin(frame);
    auto* request = webkit_user_message_new(messages::call,
        g_variant_new(messages::call_type, text, uri ? uri : "", webkit_frame_is_main_frame(frame), origin.c_str()));
    auto pending = std::make_unique<Pending>(binding.frame_id, binding.generation,
        shell::GObjectPtr<JSCValue>(JSC_VALUE(g_object_ref(resolve))),
        shell::GObjectPtr<JSCValue>(JSC_VALUE(g_object_ref(reject))));
    // on_reply takes the call back.
    webkit_web_page_send_message_to_view(page, request, nullptr, on_reply, pending.release());
}

// Installs the entry point under the global's name; page scripts cannot
// replace or remove it.
constexpr char install_script[] = R"JS((function (post, name) {
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var message;
      try {
        message = JSON.stringify({ cmd: cmd, args: args === undefined ? {} : args });
      } catch (e) {
        reject('invalid call: the arguments are not JSON');
        return;
      }
      post(message, resolve, reject);
    });
  }
  Object.defineProperty(window, name, {
    value: Object.freeze({ invoke: invoke }),
    writable: false, configurable: false, enumerable: false
  });
}))JS";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    auto frame_id = webkit_frame_get_id(frame);
    auto generation = ++generations()[frame_id];
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
    auto binding = std::make_unique<Binding>(webkit_web_page_get_id(page), frame_id, generation,
        shell::GObjectPtr<WebKitFrame>(WEBKIT_FRAME(g_object_ref(frame))));
    // The function owns the binding from here; free_binding ends it with the function.
    g_autoptr(JSCValue) post = jsc_value_new_function(context, nullptr, G_CALLBACK(post_call), binding.release(),
        free_binding, G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    g_autoptr(JSCValue) name = jsc_value_new_string(context, bridge_global.c_str());
    g_autoptr(JSCValue) install = jsc_context_evaluate(context, install_script, -1);
    if (install && jsc_value_is_function(install)) {
        g_autoptr(JSCValue) ignored =
            jsc_value_function_call(install, JSC_TYPE_VALUE, post, JSC_TYPE_VALUE, name, G_TYPE_NONE);
    }
    jsc_context_clear_exception(context);
}

}

// Without the global's name from the UI process there is nothing to bind.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* web_extension, GVariant const* user_data)
{
    auto* data = const_cast<GVariant*>(user_data);
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE(messages::initialization_type)))
        return;
    char const* global = nullptr;
    g_variant_get(data, "(&s)", &global);
    if (!global || !*global)
        return;
    bridge_global = global;
    extension = web_extension;
    g_signal_connect(
        webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
}
