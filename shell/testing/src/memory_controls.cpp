// What a test plays of the window system and reads back from it, on the
// in-memory backend.
#include <shell/bridge/bridge.h>
#include <shell/testing/memory_backend.h>

#include "backend.h"

namespace shell {

namespace {

// A null backend gives null, the same answer as for a label without a window, so a non-null result
// also proves that backend may be dereferenced. That is why the methods below test only the window
// before they go on to backend->core().
std::shared_ptr<WindowRecord> open_window(MemoryBackend* backend, std::string const& label)
{
    return backend ? backend->open_window(label) : nullptr;
}

// Null when there is no core or the index is past the end: with two trays, 1 gives the second and
// 2 gives null. The core is tested first because the size can only be asked of an existing one.
// The pointer is borrowed from the core's own list, so use it at once and don't keep it.
TrayRecord const* tray_at(MemoryBackend* backend, std::size_t index)
{
    if (!backend->core() || index >= backend->core()->trays().size())
        return nullptr;
    return backend->core()->trays()[index].get();
}

}

bool MemoryControls::navigate(std::string const& label, std::string const& url, bool main_frame)
{
    // The window is handed on without a test, so a label that has none reaches the backend as
    // null, and the result is whatever the backend answers.
    return backend->navigate(open_window(backend, label), url, main_frame);
}

void MemoryControls::commit(std::string const& label)
{
    auto window = open_window(backend, label);
    if (!window)
        return;
    // The address is worked out by the core from the window's config, not taken from an earlier
    // navigate(). It is stored before page_committed(), so anything the commit sets off already
    // reads the new page_url.
    memory_window(*window).page_url = backend->core()->window_url(window->config);
    backend->core()->page_committed(*window);
}

void MemoryControls::request_close(std::string const& label)
{
    // The local shared_ptr keeps the record alive until the call returns, even if closing drops
    // other references to it.
    if (auto window = open_window(backend, label))
        backend->core()->close_requested(window);
}

void MemoryControls::open_urls(std::vector<std::string> const& urls)
{
    if (backend->core())
        backend->core()->open_urls(urls);
}

void MemoryControls::run_pending()
{
    if (backend->core())
        backend->core()->run_queued_calls();
}

// No core counts as an empty queue, so the count can be asked for with or without one.
// run_pending() is how a test has the waiting calls run.
std::size_t MemoryControls::queued_calls() const { return backend->core() ? backend->core()->queued_calls() : 0; }

bool MemoryControls::window_exists(std::string const& label) const { return open_window(backend, label) != nullptr; }

bool MemoryControls::visible(std::string const& label) const
{
    auto window = open_window(backend, label);
    // A missing window reads as not visible, so false alone does not tell a hidden window from an
    // absent one; window_exists() does. The other yes-or-no window queries work the same way.
    return window && memory_window(*window).snapshot.visible;
}

bool MemoryControls::focused(std::string const& label) const
{
    auto window = open_window(backend, label);
    return window && memory_window(*window).snapshot.focused;
}

std::string MemoryControls::page_url(std::string const& label) const
{
    auto window = open_window(backend, label);
    // Empty for a missing window, otherwise a copy of what commit() stored last.
    return window ? memory_window(*window).page_url : std::string();
}

std::vector<std::string> MemoryControls::evaluated_scripts(std::string const& label) const
{
    auto window = open_window(backend, label);
    // The list is copied out, so scripts evaluated later don't show up in a result the test
    // already holds.
    return window ? memory_window(*window).evaluated_scripts : std::vector<std::string>();
}

std::optional<int> MemoryControls::exit_code() const { return backend->exit_code(); }

// Trays and application events.

void MemoryControls::refuse_trays(std::string error) { backend->refuse_trays(std::move(error)); }

std::vector<TrayConfig> MemoryControls::trays() const
{
    // The configs come out in the core's order, so a position in this list is the index that
    // tray_event() and menu_event() take.
    std::vector<TrayConfig> trays;
    if (backend->core()) {
        for (auto const& tray : backend->core()->trays())
            trays.push_back(tray->config);
    }
    return trays;
}

void MemoryControls::tray_event(TrayEvent const& event, std::size_t tray) const
{
    // An index without a tray is ignored silently: a test that names the wrong tray sees no event,
    // not an error.
    if (auto const* state = tray_at(backend, tray))
        backend->core()->tray_event(*state, event);
}

void MemoryControls::menu_event(std::string const& id, std::size_t tray) const
{
    if (auto const* state = tray_at(backend, tray))
        backend->core()->menu_event(*state, id);
}

void MemoryControls::reopen() const
{
    if (backend->core())
        backend->core()->app_event(AppEvent { AppEvent::Kind::Reopen });
}

bool MemoryControls::minimized(std::string const& label) const
{
    auto window = open_window(backend, label);
    return window && memory_window(*window).snapshot.minimized;
}

// Page calls.

std::shared_ptr<WindowRecord> MemoryControls::window_record(std::string const& label) const
{
    return open_window(backend, label);
}

void MemoryControls::page_call(IncomingCall incoming, std::uint64_t call, ReplySink reply) const
{
    // Without a core the call is dropped and this method never uses the reply, so a test waiting
    // for an answer gets none.
    if (backend->core())
        dispatch_page_call(*backend->core(), std::move(incoming), call, std::move(reply));
}

void MemoryControls::page_replaced(std::string const& label) const
{
    if (auto window = open_window(backend, label))
        backend->core()->page_replaced(*window);
}

// Page menus and trays.

std::vector<MemoryControls::Popup> MemoryControls::popups() const { return backend->popups(); }

std::optional<Menu> MemoryControls::window_menu(std::string const& label) const { return backend->window_menu(label); }

std::vector<PredefinedMenuItem> MemoryControls::editing_commands(std::string const& label) const
{
    return backend->editing_commands(label);
}

std::vector<TrayConfig> MemoryControls::page_trays() const
{
    // These are the backend's live page trays, a separate list from trays(). Positions here are
    // the indexes for page_tray_event() and page_tray_menu_event(), and hold only while the set of
    // live trays stays the same.
    std::vector<TrayConfig> trays;
    for (auto const& tray : backend->live_page_trays())
        trays.push_back(tray->config);
    return trays;
}

std::size_t MemoryControls::tray_updates() const { return backend->tray_updates(); }

void MemoryControls::page_tray_event(std::size_t index, TrayEvent const& event) const
{
    // Fetched once, so the bounds test and the indexing below see the same list.
    auto trays = backend->live_page_trays();
    if (index < trays.size() && backend->core())
        backend->core()->tray_event(*trays[index], event);
}

void MemoryControls::page_tray_menu_event(std::size_t index, std::string const& id) const
{
    auto trays = backend->live_page_trays();
    if (index < trays.size() && backend->core())
        backend->core()->menu_event(*trays[index], id);
}

void MemoryControls::choose_menu_item(std::string const& label, std::string const& id) const
{
    if (auto window = open_window(backend, label))
        backend->core()->menu_item_chosen(window, id);
}

// Displays (window state).

void MemoryControls::set_monitors(std::vector<Monitor> monitors) { backend->set_monitors(std::move(monitors)); }

void MemoryControls::set_scale_factor(double scale_factor) { backend->set_scale_factor(scale_factor); }

// The desktop's folders, colour scheme and pointer; the inspector.

void MemoryControls::set_user_folder(UserFolder folder, std::optional<std::filesystem::path> path)
{
    backend->set_user_folder(folder, std::move(path));
}

void MemoryControls::set_theme(Theme theme) { backend->set_theme(theme); }

void MemoryControls::set_cursor_position(base::Result<PhysicalPosition> position)
{
    backend->set_cursor_position(std::move(position));
}

void MemoryControls::set_devtools_available(bool available) { backend->set_devtools_available(available); }

bool MemoryControls::devtools_open(std::string const& label) const
{
    auto window = open_window(backend, label);
    return window && memory_window(*window).devtools_open;
}

std::vector<MemoryControls::ShownNotification> MemoryControls::notifications() const
{
    return backend->notifications();
}

std::optional<NotificationId> MemoryControls::show_page_notification(
    std::string const& label, Notification notification, std::optional<NotificationId> replacing) const
{
    auto window = open_window(backend, label);
    // Without a window nothing is shown and no id comes back.
    if (!window)
        return std::nullopt;
    return backend->core()->show_page_notification(window, std::move(notification), replacing);
}

void MemoryControls::click_notification(NotificationId id, std::optional<std::size_t> button) const
{
    // The server takes a clicked notification away.
    backend->withdraw_notification(id);
    // Told only after the withdrawal, so whatever the click sets off runs with the notification
    // already taken away.
    backend->core()->notification_clicked(id, button);
}

std::size_t MemoryControls::unread_count() const { return backend->unread_count(); }

bool MemoryControls::needs_attention(std::string const& label) const
{
    auto window = open_window(backend, label);
    return window && memory_window(*window).needs_attention;
}

void MemoryControls::set_focused(std::string const& label, bool focused) const
{
    auto window = open_window(backend, label);
    if (!window)
        return;
    // The snapshot changes before the event goes out, so a handler that asks for the focus sees
    // the new state. Only this window is touched: moving focus from one window to another takes
    // two calls, false for the first and true for the second.
    memory_window(*window).snapshot.focused = focused;
    backend->core()->window_event(
        window, WindowEvent { .kind = WindowEvent::Kind::Focused, .position = {}, .size = {}, .focused = focused });
}

}
