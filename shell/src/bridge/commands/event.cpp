// The event module: events sent from pages, and page listeners. A page's
// plugin:event|listen registers an application listener that hands each event
// to the page's shell global; it lasts as long as the page that registered it.
#include <map>
#include <mutex>

#include "../arguments.h"
#include "../dispatch.h"
#include "commands.h"

namespace shell {

namespace commands {

namespace {

struct PageListener {
    ListenerId id;
    std::string event;
    std::int64_t handler;
    Window window;
};

struct Registry {
    std::mutex mutex;
    std::map<std::weak_ptr<AppState>, std::vector<PageListener>, std::owner_less<>> by_app;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// The script that hands one event to a page's handler. The payload is the
// event's JSON text when it is JSON, otherwise the text itself.
std::string delivery_script(std::int64_t handler, std::string_view event, std::string_view payload)
{
    auto value = json::parse(payload, nullptr, false);
    if (value.is_discarded())
        value = std::string(payload);
    auto dump = [](json const& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); };
    return "window.__TANDREL_SHELL__&&window.__TANDREL_SHELL__.__deliver(" + std::to_string(handler) + ","
        + dump(std::string(event)) + "," + dump(value) + ");";
}

base::Result<std::int64_t> handler_argument(json const& args)
{
    auto found = args.find("handler");
    if (found == args.end() || !found->is_number_integer())
        return base::fail("argument `handler` must be a whole number");
    return found->get<std::int64_t>();
}

std::string payload_text(json const& args)
{
    auto found = args.find("payload");
    return found == args.end() ? "null" : found->dump(-1, ' ', false, json::error_handler_t::replace);
}

base::Result<json> event_listen(AppHandle const& app, Invocation& invocation)
{
    auto event = TRY(text_argument(invocation.args, "event"));
    auto handler = TRY(handler_argument(invocation.args));
    auto window = invocation.window;
    auto id = app.listen(event, [window, handler, event](std::string_view payload) {
        (void)window.eval(delivery_script(handler, event, payload));
    });
    auto& list = registry();
    std::scoped_lock lock(list.mutex);
    std::erase_if(list.by_app, [](auto const& entry) { return entry.first.expired(); });
    list.by_app[app.state()].push_back({ id, event, handler, window });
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
        auto& list = registry();
        std::scoped_lock lock(list.mutex);
        // Only listeners of the calling window's page.
        owned = std::erase_if(list.by_app[app.state()], [&](PageListener const& listener) {
            return listener.id == id && listener.window == invocation.window;
        }) > 0;
    }
    if (owned)
        app.unlisten(id);
    return json();
}

base::Result<json> event_emit(AppHandle const& app, Invocation& invocation)
{
    auto event = TRY(text_argument(invocation.args, "event"));
    app.emit(event, payload_text(invocation.args));
    return json();
}

// Hands the event to the page listeners whose window `wanted` accepts.
template<typename WindowFilter>
void deliver_to_pages(AppHandle const& app, std::string_view event, std::string_view payload, WindowFilter wanted)
{
    std::vector<PageListener> matching;
    {
        auto& list = registry();
        std::scoped_lock lock(list.mutex);
        for (auto const& listener : list.by_app[app.state()])
            if (listener.event == event && wanted(listener.window))
                matching.push_back(listener);
    }
    for (auto const& listener : matching)
        (void)listener.window.eval(delivery_script(listener.handler, event, payload));
}

// Only to the page listeners of the windows with the target label.
base::Result<json> event_emit_to(AppHandle const& app, Invocation& invocation)
{
    auto target = TRY(text_argument(invocation.args, "target"));
    auto event = TRY(text_argument(invocation.args, "event"));
    deliver_to_pages(app, event, payload_text(invocation.args), [&](Window const& window) { return window.label() == target; });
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

void emit_to_page(AppHandle const& app, Window const& page, std::string_view event, nlohmann::json const& payload)
{
    commands::deliver_to_pages(app, event, payload.dump(), [&](Window const& window) { return window == page; });
}

void forget_page_listeners(AppHandle const& app, WindowRecord const& window)
{
    std::vector<ListenerId> ids;
    {
        auto& list = commands::registry();
        std::scoped_lock lock(list.mutex);
        auto found = list.by_app.find(std::weak_ptr(app.state()));
        if (found == list.by_app.end())
            return;
        std::erase_if(found->second, [&](commands::PageListener const& listener) {
            if (listener.window.record().get() != &window)
                return false;
            ids.push_back(listener.id);
            return true;
        });
    }
    for (auto id : ids)
        app.unlisten(id);
}

}
