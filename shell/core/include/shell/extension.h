// What an extension brings to the application: commands pages may call,
// navigation hooks, page API scripts and hooks on the application's life.
#pragma once

#include <concepts>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include <base/result.h>
#include <shell/app_handle.h>
#include <shell/window.h>
#include <weburl/url.h>

namespace shell {

// The answer to one page call. Move-only, and settles the call at most once:
// later answers are ignored. Destroyed unanswered (a command that forgot to
// answer, or a task dropped while the runtime shuts down), it rejects the call.
class Responder {
public:
    Responder() = default;
    template<typename Function>
        requires(!std::same_as<std::decay_t<Function>, Responder>)
        && std::invocable<Function&, base::Result<nlohmann::json>>
    Responder(Function settle)
        : settle_(std::move(settle))
    {
    }
    Responder(Responder&&) noexcept;
    Responder& operator=(Responder&&) noexcept;
    ~Responder();

    void operator()(base::Result<nlohmann::json>) const;
    // Whether the call still waits for its answer.
    bool pending() const { return static_cast<bool>(settle_); }

private:
    mutable std::move_only_function<void(base::Result<nlohmann::json>)> settle_;
};

// A call from a page to a host command ("plugin:<module>|<command>").
struct Invocation {
    std::string command;  // the command name, without module
    nlohmann::json args;
    Window window;
    std::string webview_label;
    std::string page_url;  // the calling frame's URL, as the web process reports it
    bool local = false;    // served by the local scheme
    Responder respond;
};

// A navigation hook: true allows the navigation. `target` is the parsed and
// normalised URL and `target_href` its serialisation.
using NavigationHook = std::function<bool(Window const&, weburl::Url const& target, std::string_view target_href)>;

struct Extension {
    std::string name;
    NavigationHook on_navigation;
    std::string page_api_script;  // injected into every page of every window
    // Called once when the application is built, with the extension's
    // configuration section (or nullptr). A failure stops the application from starting.
    std::function<base::Result<>(AppHandle const&, nlohmann::json const* section)> initialize;
    std::map<std::string, std::function<void(AppHandle const&, Invocation)>, std::less<>> commands;
    std::function<void(Window const&)> on_window_ready;
    std::function<void(Window const&, WindowEvent const&)> on_window_event;
    // Links of the application's own schemes handed over by the operating system.
    std::function<void(AppHandle const&, std::vector<std::string> const& urls)> on_open_urls;
    std::function<void(AppHandle const&)> on_exit;
};

// Checks the extension (its name must be non-empty lower-case letters, digits and hyphens).
base::Result<Extension> build_extension(Extension draft);

}
