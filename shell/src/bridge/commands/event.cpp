// The event module: events sent from pages, and page listeners. A page's
// plugin:event|listen registers an application listener that hands each event
// to the page's shell global; it lasts as long as the page that registered it.
#include <mutex>

#include <shell/bridge/bridge.h>

#include "../arguments.h"
#include "../dispatch.h"
#include "../page_delivery.h"
#include "commands.h"

namespace shell {

namespace commands {

namespace {

std::string payload_text(json const& args)
{
    // A missing payload is sent as null. The replace handler puts U+FFFD in place of ill-formed
    // UTF-8, where the default handler would throw.
    auto found = args.find("payload");
    return found == args.end() ? "null" : found->dump(-1, ' ', false, json::error_handler_t::replace);
}

base::Result<json> event_listen(AppHandle const& app, Invocation& invocation)
{
    auto event = TRY(text_argument(invocation.args, "event"));
    auto handler = TRY(handler_argument(invocation.args));
    auto window = invocation.window;
    auto& state = *app.state();
    {
        // Checked before app.listen, so a page without room leaves no application listener to
        // undo. The lock ends with this block and is taken again for the push, so app.listen runs
        // without it.
        std::scoped_lock lock(state.page_listeners_mutex);
        TRY(check_listener_room(state, window));
    }
    // Page calls come one at a time, on the main thread: the room is still there.
    auto global = app.config().names.page_api_global;
    // Captures copies, because the listener outlives this call and its invocation. The payload
    // arrives as JSON text and goes into the script as it is.
    auto id = app.listen(event, [window, handler, event, global](std::string_view payload) {
        deliver_to_page(window, page_delivery_script(global, handler, event, payload));
    });
    std::scoped_lock lock(state.page_listeners_mutex);
    // Stored under the id that app.listen gave. This record is what event_unlisten checks for
    // ownership, what emit_to searches, and what forget_page_listeners uses to end the listener
    // with its page.
    state.page_listeners.push_back({ id, event, handler, window });
    return json(id);
}

base::Result<json> event_unlisten(AppHandle const& app, Invocation& invocation)
{
    auto found = invocation.args.find("eventId");
    if (found == invocation.args.end() || !found->is_number_unsigned())
        return base::fail("argument `eventId` must be a whole number");
    auto id = found->get<ListenerId>();
    bool owned = false;
    {
        auto& state = *app.state();
        std::scoped_lock lock(state.page_listeners_mutex);
        // Only listeners of the calling window's page.
        owned = std::erase_if(state.page_listeners, [&](PageListener const& listener) {
            return listener.id == id && listener.window == invocation.window;
        }) > 0;
    }
    // Called only when a record of this window was erased, and after the lock is released. An
    // unknown id or another window's id changes nothing and still answers null, unlike
    // remove_listener, which fails.
    if (owned)
        app.unlisten(id);
    return json();
}

base::Result<json> event_emit(AppHandle const& app, Invocation& invocation)
{
    auto event = TRY(text_argument(invocation.args, "event"));
    // Goes through the application's listeners, so pages get it by way of the function registered
    // in event_listen. event_emit_to instead reads the page listener records directly and does not
    // call app.emit.
    app.emit(event, payload_text(invocation.args));
    return json();
}

// Only to the page listeners of the windows with the target label.
base::Result<json> event_emit_to(AppHandle const& app, Invocation& invocation)
{
    auto target = TRY(text_argument(invocation.args, "target"));
    auto event = TRY(text_argument(invocation.args, "event"));
    emit_to_window_pages(app, target, event, payload_text(invocation.args));
    return json();
}

constexpr Command commands[] = {
    { "event", "listen", event_listen },
    { "event", "unlisten", event_unlisten },
    { "event", "emit", event_emit },
    { "event", "emit_to", event_emit_to },
};

}

std::span<Command const> event_commands() { return commands; }

}

namespace {

// Hands the event to the page listeners whose window `wanted` accepts.
template<typename WindowFilter>
void deliver_to_pages(AppHandle const& app, std::string_view event, std::string_view payload, WindowFilter wanted)
{
    // Matches are copied under the lock and delivered after it. The filter runs while the mutex is
    // held, so it must not take page_listeners_mutex itself.
    std::vector<PageListener> matching;
    {
        auto& state = *app.state();
        std::scoped_lock lock(state.page_listeners_mutex);
        for (auto const& listener : state.page_listeners)
            if (listener.event == event && wanted(listener.window))
                matching.push_back(listener);
    }
    for (auto const& listener : matching)
        deliver_to_page(listener.window, page_delivery_script(app.config().names.page_api_global, listener.handler, event, payload));
}

}

void emit_to_window_pages(AppHandle const& app, std::string_view window_label, std::string_view event, std::string_view payload)
{
    // Every window with this label matches, whereas emit_to_page compares the window itself and so
    // reaches one page's listeners.
    deliver_to_pages(app, event, payload, [&](Window const& window) { return window.label() == window_label; });
}

void emit_to_page(AppHandle const& app, Window const& page, std::string_view event, nlohmann::json const& payload)
{
    deliver_to_pages(app, event, payload.dump(), [&](Window const& window) { return window == page; });
}

void forget_page_listeners(AppHandle const& app, WindowRecord const& window)
{
    // Collected under the lock, used after it: app.unlisten is called without
    // page_listeners_mutex, as in event_unlisten. Erasing the records alone would leave the
    // application calling listeners for a page that is gone.
    std::vector<ListenerId> ids;
    {
        auto& state = *app.state();
        std::scoped_lock lock(state.page_listeners_mutex);
        std::erase_if(state.page_listeners, [&](PageListener const& listener) {
            if (listener.window.record().get() != &window)
                return false;
            // The predicate runs once for each element, so each erased listener's id is noted
            // exactly once.
            ids.push_back(listener.id);
            return true;
        });
    }
    for (auto id : ids)
        app.unlisten(id);
    // Clears the separate list of app event listeners, so one call forgets both kinds. It takes
    // the same mutex, so it must come after the block above.
    commands::forget_app_event_listeners(app, window);
}

}
