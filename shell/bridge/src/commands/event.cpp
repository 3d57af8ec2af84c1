// The event module: events sent from pages, and page listeners. A page's
// plugin:event|listen registers an application listener that hands each event
// to the page's shell global; it lasts as long as the page that registered it.
#include <base/ignore_status.h>
#include <shell/page_events.h>

#include "../arguments.h"
#include "commands.h"

namespace shell::commands {

namespace {

std::string payload_text(json const& args)
{
    auto found = args.find("payload");
    return found == args.end() ? "null" : found->dump(-1, ' ', false, json::error_handler_t::replace);
}

base::Result<json> event_listen(AppHandle const&, Invocation& invocation)
{
    auto event = TRY(text_argument(invocation.args, "event"));
    auto handler = TRY(handler_argument(invocation.args));
    return json(TRY(listen_for_page(invocation.window, std::move(event), handler)));
}

// Only listeners of the calling window's page.
base::Result<json> event_unlisten(AppHandle const&, Invocation& invocation)
{
    auto found = invocation.args.find("eventId");
    if (found == invocation.args.end() || !found->is_number_unsigned())
        return base::fail("argument `eventId` must be a whole number");
    base::ignore_false(unlisten_for_page(invocation.window, found->get<ListenerId>()),
        "a listener the page does not have is already gone, as asked");
    return json();
}

base::Result<json> event_emit(AppHandle const& app, Invocation& invocation)
{
    auto event = TRY(text_argument(invocation.args, "event"));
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
