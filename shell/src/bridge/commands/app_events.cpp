// The app module's listeners: a page subscribes to the application's own
// events, "reopen" (a later launch asked the running instance to show itself)
// and "theme-changed" (the desktop's colour scheme changed; the payload is
// "light" or "dark"). Each listener hands the event to the page's handler and
// lasts as long as the page that registered it.
#include <algorithm>
#include <array>
#include <mutex>

#include "../arguments.h"
#include "../dispatch.h"
#include "../page_delivery.h"
#include "commands.h"

namespace shell::commands {

namespace {

struct AppEventName {
    AppEvent::Kind kind;
    std::string_view name;
};

// Read in both directions: event_argument turns a page's text into a kind, event_name turns a kind
// back into text. The error message in event_argument spells these names out by hand, so a new
// entry must be added there too.
constexpr std::array app_event_names {
    AppEventName { AppEvent::Kind::Reopen, "reopen" },
    AppEventName { AppEvent::Kind::ThemeChanged, "theme-changed" },
};

std::string_view event_name(AppEvent::Kind kind)
{
    // A kind without an entry gives an empty name. No listener is stored under that name, since
    // register_listener takes its kinds from the same table, so deliver then reaches nobody.
    auto found = std::ranges::find(app_event_names, kind, &AppEventName::kind);
    return found == app_event_names.end() ? std::string_view() : found->name;
}

base::Result<AppEvent::Kind> event_argument(json const& args)
{
    auto name = TRY(text_argument(args, "event"));
    auto found = std::ranges::find(app_event_names, name, &AppEventName::name);
    if (found == app_event_names.end())
        return base::fail("invalid argument `event`: the application has no event \"" + name + "\" (it has \"reopen\" and \"theme-changed\")");
    return found->kind;
}

base::Result<ListenerId> listener_id_argument(json const& args)
{
    auto found = args.find("id");
    if (found == args.end() || found->is_null())
        return base::fail("missing argument `id`");
    // The JSON parser stores 3 as unsigned, but -1 as signed and 3.0 as floating point, so those
    // two fail here, as does the text "3".
    if (!found->is_number_unsigned())
        return base::fail("argument `id` must be a whole number");
    return found->get<ListenerId>();
}

void deliver(AppHandle const& app, AppEvent const& event)
{
    auto name = event_name(event.kind);
    // Copies, so that the mutex is free again before any script goes to a page. A listener removed
    // between the two steps can still get this one event.
    std::vector<PageListener> matching;
    {
        auto& state = *app.state();
        std::scoped_lock lock(state.page_listeners_mutex);
        for (auto const& listener : state.app_event_page_listeners)
            if (listener.event == name)
                matching.push_back(listener);
    }
    // The payload is JSON text, so a theme carries its own quotes: dark becomes "dark", and a
    // reopen becomes null. Nothing is escaped here, so theme_name must return a plain word.
    std::string payload = event.kind == AppEvent::Kind::ThemeChanged ? "\"" + std::string(theme_name(event.theme)) + "\"" : "null";
    for (auto const& listener : matching)
        deliver_to_page(listener.window, page_delivery_script(app.config().names.page_api_global, listener.handler, name, payload));
}

base::Result<json> register_listener(AppHandle const& app, Invocation& invocation)
{
    auto kind = TRY(event_argument(invocation.args));
    auto handler = TRY(handler_argument(invocation.args));
    bool subscribe = false;
    ListenerId id = 0;
    {
        auto& state = *app.state();
        std::scoped_lock lock(state.page_listeners_mutex);
        // Checked under the same lock as the push below, so no other registration can take the
        // room in between. A failure returns before the flag, the id counter or the list has
        // changed.
        TRY(check_listener_room(state, invocation.window));
        // exchange returns the old flag: the first registration sees false and subscribes, later
        // ones see true and do not. A second subscription would send each event to every page
        // twice. Removing listeners leaves the flag set, because deliver stays subscribed.
        subscribe = !std::exchange(state.app_events_reach_pages, true);
        id = state.next_app_event_listener_id++;
        state.app_event_page_listeners.push_back({ id, std::string(event_name(kind)), handler, invocation.window });
    }
    // Done after the lock is released, as deliver takes the same mutex. The listener is already in
    // the list, so the first event finds it.
    if (subscribe)
        app.on_app_event(deliver);
    return json(id);
}

// Only a listener of the calling window's page, for that event.
base::Result<json> remove_listener(AppHandle const& app, Invocation& invocation)
{
    auto kind = TRY(event_argument(invocation.args));
    auto id = TRY(listener_id_argument(invocation.args));
    auto name = event_name(kind);
    auto& state = *app.state();
    std::scoped_lock lock(state.page_listeners_mutex);
    // The id alone is not enough: if listener 7 belongs to another window or to the other event,
    // nothing is erased and the call fails below.
    auto removed = std::erase_if(state.app_event_page_listeners, [&](PageListener const& listener) {
        return listener.id == id && listener.event == name && listener.window == invocation.window;
    });
    if (removed == 0)
        return base::fail("invalid argument `id`: this page has no listener " + std::to_string(id) + " for \"" + std::string(name) + "\"");
    return json();
}

constexpr Command commands[] = {
    { "app", "register_listener", register_listener },
    { "app", "remove_listener", remove_listener },
};

}

std::span<Command const> app_event_commands() { return commands; }

void forget_app_event_listeners(AppHandle const& app, WindowRecord const& window)
{
    auto& state = *app.state();
    std::scoped_lock lock(state.page_listeners_mutex);
    // Matches by the record's address, whatever the event. The application's subscription to
    // deliver remains for other and later pages.
    std::erase_if(state.app_event_page_listeners, [&](PageListener const& listener) { return listener.window.record().get() == &window; });
}

}
