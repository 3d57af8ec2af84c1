// The app module's listeners: a page subscribes to the application's own
// events, "reopen" (a later launch asked the running instance to show itself)
// and "theme-changed" (the desktop's colour scheme changed; the payload is
// "light" or "dark"). Each listener hands the event to the page's handler and
// lasts as long as the page that registered it.
#include <shell/page_events.h>

#include "../arguments.h"
#include "commands.h"

namespace shell::commands {

namespace {

base::Result<AppEvent::Kind> event_argument(json const& args)
{
    auto name = TRY(text_argument(args, "event"));
    auto kind = app_event_kind(name);
    if (!kind)
        return base::fail("invalid argument `event`: the application has no event \"" + name
            + "\" (it has \"reopen\" and \"theme-changed\")");
    return *kind;
}

base::Result<ListenerId> listener_id_argument(json const& args)
{
    auto found = args.find("id");
    if (found == args.end() || found->is_null())
        return base::fail("missing argument `id`");
    if (!found->is_number_unsigned())
        return base::fail("argument `id` must be a whole number");
    return found->get<ListenerId>();
}

base::Result<json> register_listener(AppHandle const&, Invocation& invocation)
{
    auto kind = TRY(event_argument(invocation.args));
    auto handler = TRY(handler_argument(invocation.args));
    return json(TRY(listen_to_app_event_for_page(invocation.window, kind, handler)));
}

// Only a listener of the calling window's page, for that event.
base::Result<json> remove_listener(AppHandle const&, Invocation& invocation)
{
    auto kind = TRY(event_argument(invocation.args));
    auto id = TRY(listener_id_argument(invocation.args));
    if (!remove_app_event_listener_for_page(invocation.window, kind, id))
        return base::fail("invalid argument `id`: this page has no listener " + std::to_string(id) + " for \""
            + std::string(app_event_name(kind)) + "\"");
    return json();
}

constexpr Command commands[] = {
    { "app", "register_listener", register_listener },
    { "app", "remove_listener", remove_listener },
};

}

std::span<Command const> app_event_commands() { return commands; }

}
