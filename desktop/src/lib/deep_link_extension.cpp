#include "deep_link_extension.h"

#include <memory>
#include <mutex>
#include <optional>

#include "deep_link.h"

namespace desktop {

namespace {

// The links of the most recent hand-over: absent until the first one, then
// replaced by each later one. Commands read them from worker threads.
struct CurrentLinks {
    std::mutex mutex;
    std::optional<std::vector<std::string>> urls;
};

std::string json_array(std::vector<std::string> const& urls)
{
    return nlohmann::json(urls).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}

shell::Extension deep_link_extension()
{
    auto current = std::make_shared<CurrentLinks>();

    shell::Extension extension;
    extension.name = "deep-link";
    extension.on_open_urls = [current](shell::AppHandle const& app, std::vector<std::string> const& urls) {
        // Listeners run now, on this thread, before the links become current.
        app.emit(deep_link_event, json_array(urls));
        // The links become the current ones, for get_current.
        std::scoped_lock lock(current->mutex);
        current->urls = urls;
    };

    extension.commands["get_current"] = [current](shell::AppHandle const&, shell::Invocation invocation) {
        nlohmann::json answer = nullptr;
        {
            std::scoped_lock lock(current->mutex);
            if (current->urls)
                answer = *current->urls;
        }
        invocation.respond(std::move(answer));
    };
    // The desktop entry declares the scheme; nothing is registered at run time.
    for (auto const* command : { "register", "unregister", "is_registered" }) {
        extension.commands[command] = [](shell::AppHandle const&, shell::Invocation invocation) {
            invocation.respond(
                base::fail("the tandrel: scheme is declared by the desktop entry and cannot be changed at run time"));
        };
    }
    return extension;
}

}
