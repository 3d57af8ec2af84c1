// The listeners pages register, and handing them events. Each listener is an
// entry of the application's state that names its page; handing an event to
// one runs a script that calls __deliver(handler, event, payload) of the
// shell's page API global (the configuration's name for it).
#include <shell/page_events.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "app_state.h"

namespace shell {

namespace {

struct AppEventName {
    AppEvent::Kind kind;
    std::string_view name;
};

// app_event_name and app_event_kind search this table in opposite directions, so a kind has to be
// listed here to have a name pages can use.
constexpr std::array app_event_names {
    AppEventName { AppEvent::Kind::Reopen, "reopen" },
    AppEventName { AppEvent::Kind::ThemeChanged, "theme-changed" },
};

// The payload is the event's JSON text when it is JSON, otherwise the text itself.
std::string delivery_script(
    std::string_view global, std::int64_t handler, std::string_view event, std::string_view payload)
{
    using json = nlohmann::json;
    // The false turns exceptions off, so text that is not JSON comes back as discarded: 5 is
    // delivered as a number, hello as a string.
    auto value = json::parse(payload, nullptr, false);
    if (value.is_discarded())
        value = std::string(payload);
    // Invalid UTF-8 is replaced, where the default handler would throw. Dumping also escapes
    // quotes, which keeps the event and payload literals within the script.
    auto dump = [](json const& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); };
    auto api = "window." + std::string(global);
    // The global is tested before it is used, so a document without it ignores the event. With the
    // global app this gives window.app&&window.app.__deliver(7,"saved",null);
    return api + "&&" + api + ".__deliver(" + std::to_string(handler) + "," + dump(std::string(event)) + ","
        + dump(value) + ");";
}

void deliver(std::string_view global, PageListener const& listener, std::string_view event, std::string_view payload)
{
    base::ignore_failure(listener.window.eval(delivery_script(global, listener.handler, event, payload)),
        "a window that has closed misses the event, as a page without listeners would");
}

// Fails when the page has max_page_listeners already. The caller holds page_listeners_mutex.
base::Result<> check_listener_room(AppState const& app, Window const& page)
{
    auto of_page = [&](PageListener const& listener) { return listener.window == page; };
    // Ordinary and application event listeners share one limit, so both lists are counted.
    auto count = static_cast<std::size_t>(std::ranges::count_if(app.page_listeners, of_page)
        + std::ranges::count_if(app.app_event_page_listeners, of_page));
    if (count >= max_page_listeners)
        return base::fail("the page has too many listeners: at most " + std::to_string(max_page_listeners)
            + " at a time; remove some first");
    return {};
}

// Hands the event to the page listeners whose window `wanted` accepts.
template<typename WindowFilter>
void deliver_to_pages(AppState& app, std::string_view event, std::string_view payload, WindowFilter wanted)
{
    // The matches are copied so that scripts are handed over after the lock is released. A
    // listener removed in between still gets this event.
    std::vector<PageListener> matching;
    {
        std::scoped_lock lock(app.page_listeners_mutex);
        for (auto const& listener : app.page_listeners)
            if (listener.event == event && wanted(listener.window))
                matching.push_back(listener);
    }
    for (auto const& listener : matching)
        deliver(app.context.config.names.page_api_global, listener, event, payload);
}

// Serves the listeners of all pages from a single subscription, made by the first call of
// listen_to_app_event_for_page.
void deliver_app_event(AppHandle const& handle, AppEvent const& event)
{
    auto& app = *handle.state();
    auto name = app_event_name(event.kind);
    std::vector<PageListener> matching;
    {
        std::scoped_lock lock(app.page_listeners_mutex);
        for (auto const& listener : app.app_event_page_listeners)
            if (listener.event == name)
                matching.push_back(listener);
    }
    // The theme's name is put in quotes so that delivery_script reads it as a JSON string; other
    // events carry null.
    std::string payload =
        event.kind == AppEvent::Kind::ThemeChanged ? "\"" + std::string(theme_name(event.theme)) + "\"" : "null";
    for (auto const& listener : matching)
        deliver(app.context.config.names.page_api_global, listener, name, payload);
}

}

base::Result<ListenerId> listen_for_page(Window const& page, std::string event, std::int64_t handler)
{
    auto app = app_of(page);
    if (!app)
        return base::fail("the application has ended");
    {
        // The lock covers just the check and is released before the call to listen.
        std::scoped_lock lock(app->page_listeners_mutex);
        TRY(check_listener_room(*app, page));
    }
    // Page calls come one at a time, on the main thread: the room is still there.
    auto global = app->context.config.names.page_api_global;
    // The copy in the handler carries id 0, since the real one is known only when listen returns;
    // deliver does not read it.
    auto id = AppHandle(app).listen(
        event, [listener = PageListener { 0, event, handler, page }, global](std::string_view payload) {
            deliver(global, listener, listener.event, payload);
        });
    std::scoped_lock lock(app->page_listeners_mutex);
    // This entry is what the limit, unlisten_for_page and the events aimed at particular pages
    // look at; events that reach the application's own listener go through the handler above.
    app->page_listeners.push_back({ id, std::move(event), handler, page });
    return id;
}

bool unlisten_for_page(Window const& page, ListenerId id)
{
    auto app = app_of(page);
    if (!app)
        return false;
    bool owned = false;
    {
        std::scoped_lock lock(app->page_listeners_mutex);
        // The id must belong to this page. The application's listener is removed only if an entry
        // was erased here, so the id of another page's listener changes nothing and gives false.
        owned = std::erase_if(app->page_listeners, [&](PageListener const& listener) {
            return listener.id == id && listener.window == page;
        }) > 0;
    }
    if (owned)
        AppHandle(app).unlisten(id);
    return owned;
}

std::string_view app_event_name(AppEvent::Kind kind)
{
    auto found = std::ranges::find(app_event_names, kind, &AppEventName::kind);
    // A kind missing from the table gives an empty name.
    return found == app_event_names.end() ? std::string_view() : found->name;
}

std::optional<AppEvent::Kind> app_event_kind(std::string_view name)
{
    auto found = std::ranges::find(app_event_names, name, &AppEventName::name);
    if (found == app_event_names.end())
        return std::nullopt;
    return found->kind;
}

base::Result<ListenerId> listen_to_app_event_for_page(Window const& page, AppEvent::Kind kind, std::int64_t handler)
{
    auto app = app_of(page);
    if (!app)
        return base::fail("the application has ended");
    bool subscribe = false;
    ListenerId id = 0;
    {
        // The check and the new entry share one hold of the lock, so two callers cannot both take
        // the last place.
        std::scoped_lock lock(app->page_listeners_mutex);
        TRY(check_listener_room(*app, page));
        // Only the first call finds false here and subscribes. A second subscription would deliver
        // each event twice to every listener.
        subscribe = !std::exchange(app->app_events_reach_pages, true);
        // These ids have a counter of their own, so removal has to go through
        // remove_app_event_listener_for_page, not unlisten_for_page.
        id = app->next_app_event_listener_id++;
        app->app_event_page_listeners.push_back({ id, std::string(app_event_name(kind)), handler, page });
    }
    // Done after the lock is released, as the listener is already in the list by then.
    if (subscribe)
        AppHandle(app).on_app_event(deliver_app_event);
    return id;
}

bool remove_app_event_listener_for_page(Window const& page, AppEvent::Kind kind, ListenerId id)
{
    auto app = app_of(page);
    if (!app)
        return false;
    auto name = app_event_name(kind);
    std::scoped_lock lock(app->page_listeners_mutex);
    // Id, kind and page must all match. The subscription to application events stays even when the
    // last listener goes, ready for later ones.
    return std::erase_if(app->app_event_page_listeners, [&](PageListener const& listener) {
        return listener.id == id && listener.event == name && listener.window == page;
    }) > 0;
}

void emit_to_window_pages(
    AppHandle const& app, std::string_view window_label, std::string_view event, std::string_view payload)
{
    deliver_to_pages(
        *app.state(), event, payload, [&](Window const& window) { return window.label() == window_label; });
}

void emit_to_page(Window const& page, std::string_view event, nlohmann::json const& payload)
{
    // Once the application has ended, the event is dropped without a report.
    if (auto app = app_of(page))
        deliver_to_pages(*app, event, payload.dump(), [&](Window const& window) { return window == page; });
}

void forget_page_listeners(AppState& app, WindowRecord const& window)
{
    // Compared by the record's address, since the caller has the record and not a Window handle.
    auto of_window = [&](PageListener const& listener) { return listener.window.record().get() == &window; };
    std::vector<ListenerId> ids;
    {
        std::scoped_lock lock(app.page_listeners_mutex);
        // The predicate collects the ids while it erases, because each of these entries also has a
        // listener with the application, which is removed below without the lock.
        std::erase_if(app.page_listeners, [&](PageListener const& listener) {
            if (!of_window(listener))
                return false;
            ids.push_back(listener.id);
            return true;
        });
        // These have no listener of their own with the application, so their ids are not needed.
        std::erase_if(app.app_event_page_listeners, of_window);
    }
    AppHandle handle(app.shared_from_this());
    for (auto id : ids)
        handle.unlisten(id);
}

}
