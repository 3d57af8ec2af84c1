/*
 * Takes a page's call from raw message to answer. The message is decoded, the caller is worked out
 * from its page and window, and the access check must admit the key before a command is looked up.
 * Extensions are searched first, then the shell's own commands. Each refusal goes back through the
 * same responder, which brings the answer to the main thread.
 */
#include "dispatch.h"

#include <base/ignore_status.h>

#include <shell/bridge/bridge.h>

namespace shell {

namespace {

Responder responder(AppState& app, std::uint64_t call, ReplySink sink)
{
    // Holds the application weakly, so a command that answers late does not keep it alive; once it
    // is gone the answer is dropped.
    return [app = app.weak_from_this(), call, sink](base::Result<nlohmann::json> answer) {
        auto state = app.lock();
        if (!state)
            return;
        if (state->on_main_thread()) {
            sink(call, answer);
            return;
        }
        // The answer moves into the posted task, because this call may return before the main
        // thread runs it.
        base::ignore_false(state->main_queue.post([call, sink, answer = std::move(answer)] { sink(call, answer); }),
            "the event loop has ended: the calling page has gone with it");
    };
}

}

void dispatch_page_call(AppState& app, IncomingCall incoming, std::uint64_t call_id, ReplySink sink)
{
    auto respond = responder(app, call_id, sink);
    if (!incoming.window)
        return respond(base::fail("the calling window is gone"));
    auto call = decode_call(incoming.message);
    if (!call)
        return respond(std::unexpected(call.error()));

    CallerPage page {
        .url = incoming.frame_url,
        .origin = incoming.frame_origin,
        .main_frame = incoming.main_frame,
        .window = incoming.window->label,
        .webview = incoming.webview_label,
    };
    auto caller = resolve_caller(app.context.access, page);
    if (auto admitted = authorize(app.context.access, call->key, caller); !admitted)
        return respond(std::unexpected(admitted.error()));

    auto [module, command] = split_command_key(call->key);
    auto not_found = command_not_found(call->key);
    Invocation invocation {
        .command = std::string(command),
        .args = std::move(call->args),
        .window = Window(incoming.window),
        .webview_label = incoming.webview_label,
        .page_url = incoming.frame_url,
        .local = caller.local,
        .respond = std::move(respond),
    };
    AppHandle handle(app.shared_from_this());
    for (auto const& extension : app.extensions) {
        if (extension.name != module)
            continue;
        auto found = extension.commands.find(command);
        // An extension with the module's name settles the call: a command it lacks is not looked
        // for among the shell's own, even if the shell has that module too.
        if (found == extension.commands.end())
            return invocation.respond(base::fail(not_found));
        return found->second(handle, std::move(invocation));
    }
    if (!run_core_command(handle, module, invocation))
        invocation.respond(base::fail(not_found));
}

}
