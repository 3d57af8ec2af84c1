// Page calls reaching the host: decided by the access check, handed to their
// command, answered once on the main thread.
#include "dispatch.h"

#include <base/ignore_status.h>
#include <shell/access/page_call.h>
#include <shell/bridge/bridge.h>

namespace shell {

namespace {

// The answer goes to the sink on the main thread. The responder holds the
// application weakly: a call never keeps an ended application alive.
Responder responder(AppHandle const& app, std::uint64_t call, ReplySink sink)
{
    return [app = std::weak_ptr(app.state()), call, sink](base::Result<nlohmann::json> answer) {
        // Holds the application for as long as the answer is being delivered. If it has already
        // ended, the answer is dropped.
        auto state = app.lock();
        if (!state)
            return;
        AppHandle handle(std::move(state));
        // On the main thread the sink runs at once, so a command that answers immediately reaches
        // the sink before dispatch_page_call returns.
        if (handle.on_main_thread()) {
            sink(call, answer);
            return;
        }
        base::ignore_failure(
            handle.run_on_main_thread([call, sink, answer = std::move(answer)] { sink(call, answer); }),
            "the event loop has ended: the calling page has gone with it");
    };
}

}

void dispatch_page_call(AppCore& core, IncomingCall incoming, std::uint64_t call_id, ReplySink sink)
{
    auto handle = core.handle();
    auto respond = responder(handle, call_id, sink);
    // Has to precede the caller's description below, which reads the window's label.
    if (!incoming.window)
        return respond(base::fail("the calling window is gone"));
    auto call = decode_call(incoming.message);
    if (!call)
        return respond(std::unexpected(call.error()));

    auto const& access = core.context().access;
    // The caller is described by what came with the call, not by anything in the message the page
    // wrote.
    CallerPage page {
        .url = incoming.frame_url,
        .origin = incoming.frame_origin,
        .main_frame = incoming.main_frame,
        .window = incoming.window->label,
        .webview = incoming.webview_label,
    };
    auto caller = resolve_caller(access, page);
    // Checked before the command is looked up, so a refused call gets the access error even when
    // no such command exists.
    if (auto admitted = authorize(access, call->key, caller); !admitted)
        return respond(std::unexpected(admitted.error()));

    auto [module, command] = split_command_key(call->key);
    auto not_found = command_not_found(call->key);
    // The responder moves in here; from this point answers go through invocation.respond, as the
    // local one has been emptied.
    Invocation invocation {
        .command = std::string(command),
        .args = std::move(call->args),
        .window = Window(incoming.window),
        .webview_label = incoming.webview_label,
        .page_url = incoming.frame_url,
        .local = caller.local,
        .respond = std::move(respond),
    };
    // An extension with the module's name takes the whole module: a command it lacks is answered
    // as not found, without trying the shell's own commands.
    for (auto const& extension : core.extensions()) {
        if (extension.name != module)
            continue;
        auto found = extension.commands.find(command);
        if (found == extension.commands.end())
            return invocation.respond(base::fail(not_found));
        // The command now owns the invocation and with it the duty to answer, which it may do
        // later and from another thread.
        return found->second(handle, std::move(invocation));
    }
    // Passed by reference, so that on false the responder is still here to report the unknown
    // command; on true the answer is the command's business.
    if (!run_core_command(handle, module, invocation))
        invocation.respond(base::fail(not_found));
}

}
