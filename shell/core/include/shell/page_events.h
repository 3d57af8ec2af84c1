// Events the host hands to pages: the listeners a page registers (of events
// by name, and of the application's own events), and emitting to them. Each
// listener hands its event to the page's handler through the shell's page API
// global, and ends with the page that registered it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <base/result.h>
#include <shell/app_handle.h>
#include <shell/window.h>

namespace shell {

// The most listeners a page may have at a time, of events by name and of the
// application's events together: each event runs one script in the page for
// each of them.
inline constexpr std::size_t max_page_listeners = 1'000;

// A listener of the application's events named `event`, which hands each one
// to the page's `handler` (the number its shell global gave the handler).
// Fails when the page has max_page_listeners already.
base::Result<ListenerId> listen_for_page(Window const& page, std::string event, std::int64_t handler);
// Removes a listener of this page only; false when the page has none with this id.
bool unlisten_for_page(Window const& page, ListenerId);

// The application's own events as pages name them: "reopen", "theme-changed".
std::string_view app_event_name(AppEvent::Kind);
std::optional<AppEvent::Kind> app_event_kind(std::string_view name);

// A listener of the application's own events of this kind (AppHandle::on_app_event).
base::Result<ListenerId> listen_to_app_event_for_page(Window const& page, AppEvent::Kind, std::int64_t handler);
// Removes a listener of this page only, for this kind; false when there is none.
bool remove_app_event_listener_for_page(Window const& page, AppEvent::Kind, ListenerId);

// Hands an event to the page listeners of the windows with this label only,
// not to the host's: a window's own events (its "theme-changed") and the
// progress of a command one page started. `payload_json` is the payload as
// JSON text.
void emit_to_window_pages(
    AppHandle const&, std::string_view window_label, std::string_view event, std::string_view payload_json);
// Hands an event to the page listeners of one window's page only (menu
// choices and tray clicks of what that page made).
void emit_to_page(Window const& page, std::string_view event, nlohmann::json const& payload);

}
