/*
 * Builds the script that passes an event to a page handler, runs it, and checks the handler number
 * and listener count a page's registration depends on.
 */
#include "page_delivery.h"

#include <algorithm>

namespace shell {

std::string page_delivery_script(std::string_view global, std::int64_t handler, std::string_view event, std::string_view payload)
{
    using json = nlohmann::json;
    // With exceptions off, text that is not JSON gives a discarded value and goes out as a string:
    // `hello` arrives as "hello", `{"a":1}` as an object.
    auto value = json::parse(payload, nullptr, false);
    if (value.is_discarded())
        value = std::string(payload);
    // Invalid UTF-8 is replaced; the default handler would throw.
    auto dump = [](json const& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); };
    auto api = "window." + std::string(global);
    // The `&&` skips the call where the page lacks the global.
    return api + "&&" + api + ".__deliver(" + std::to_string(handler) + "," + dump(std::string(event)) + "," + dump(value) + ");";
}

void deliver_to_page(Window const& window, std::string const& script)
{
    base::ignore_failure(window.eval(script), "a window that has closed misses the event, as a page without listeners would");
}

base::Result<std::int64_t> handler_argument(nlohmann::json const& args)
{
    auto found = args.find("handler");
    // 3 passes; 3.0 and "3" do not.
    if (found == args.end() || !found->is_number_integer())
        return base::fail("argument `handler` must be a whole number");
    return found->get<std::int64_t>();
}

}

namespace shell {

base::Result<> check_listener_room(AppState const& app, Window const& page)
{
    auto of_page = [&](PageListener const& listener) { return listener.window == page; };
    // Both lists share one limit: 600 and 400 fill it.
    auto count = static_cast<std::size_t>(std::ranges::count_if(app.page_listeners, of_page)
        + std::ranges::count_if(app.app_event_page_listeners, of_page));
    if (count >= max_page_listeners)
        return base::fail("the page has too many listeners: at most " + std::to_string(max_page_listeners)
            + " at a time; remove some first");
    return {};
}

}
