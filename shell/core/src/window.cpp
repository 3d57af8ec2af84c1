// Window handles: each call runs on the main thread while the window is open.
#include <shell/app.h>
#include <shell/main_thread_call.h>

#include "app_state.h"

namespace shell {

Window::Window(std::shared_ptr<WindowRecord> record)
    : record_(std::move(record))
{
}

// Read straight from the record, so it also answers after the window has closed. The reference
// lasts as long as the record.
std::string const& Window::label() const { return record_->label; }

// Runs `operation(backend, window)` on the main thread while the window is open.
template<typename T, typename Operation>
static base::Result<T> on_window(std::shared_ptr<WindowRecord> const& record, Operation operation)
{
    auto window = core_window(record);
    // The window refers to the application weakly, so a handle kept past its end gets a failure.
    auto app = window->app.lock();
    if (!app)
        return base::fail("the application has ended");
    // The backend and the window are tested inside the call, because either may go before its turn
    // on the main thread comes. The captured pointers keep both objects alive until then.
    return call_on_main_thread<T>(AppHandle(app), [app, window, operation = std::move(operation)]() -> base::Result<T> {
        if (!app->backend)
            return base::fail("the application has ended");
        if (window->destroyed)
            return base::fail("the window \"" + window->label + "\" has been closed");
        return operation(*app->backend, *window);
    });
}

// The result type follows from what `read` returns. Each call takes a new snapshot, so two getters
// in a row may describe different moments.
template<typename Read>
static auto read_snapshot(std::shared_ptr<WindowRecord> const& window, Read read)
    -> base::Result<decltype(read(WindowSnapshot {}))>
{
    using T = decltype(read(WindowSnapshot {}));
    return on_window<T>(window,
        [read](Backend& backend, CoreWindow& state) -> base::Result<T> { return read(TRY(backend.snapshot(state))); });
}

// Showing, unminimizing and focusing are separate requests; a click on a page's notification makes
// all three to bring its window back.
base::Result<> Window::show() const
{
    return on_window<void>(
        record_, [](Backend& backend, CoreWindow& window) { return backend.set_visible(window, true); });
}

base::Result<> Window::hide() const
{
    return on_window<void>(
        record_, [](Backend& backend, CoreWindow& window) { return backend.set_visible(window, false); });
}

base::Result<> Window::set_focus() const
{
    // Success means the backend reported no failure; is_focused tells whether the window has the
    // focus.
    return on_window<void>(record_, [](Backend& backend, CoreWindow& window) { return backend.focus(window); });
}

base::Result<> Window::minimize() const
{
    return on_window<void>(
        record_, [](Backend& backend, CoreWindow& window) { return backend.set_minimized(window, true); });
}

base::Result<> Window::unminimize() const
{
    return on_window<void>(
        record_, [](Backend& backend, CoreWindow& window) { return backend.set_minimized(window, false); });
}

base::Result<> Window::maximize() const
{
    return on_window<void>(
        record_, [](Backend& backend, CoreWindow& window) { return backend.set_maximized(window, true); });
}

base::Result<> Window::unmaximize() const
{
    return on_window<void>(
        record_, [](Backend& backend, CoreWindow& window) { return backend.set_maximized(window, false); });
}

base::Result<> Window::set_fullscreen(bool on) const
{
    // The flag is captured by value, as are the position and size below, because the operation
    // outlives this function's parameters when it runs later.
    return on_window<void>(
        record_, [on](Backend& backend, CoreWindow& window) { return backend.set_fullscreen(window, on); });
}

base::Result<> Window::set_decorations(bool on) const
{
    return on_window<void>(
        record_, [on](Backend& backend, CoreWindow& window) { return backend.set_decorations(window, on); });
}

base::Result<> Window::set_position(PhysicalPosition position) const
{
    return on_window<void>(
        record_, [position](Backend& backend, CoreWindow& window) { return backend.set_position(window, position); });
}

base::Result<> Window::set_size(PhysicalSize size) const
{
    return on_window<void>(
        record_, [size](Backend& backend, CoreWindow& window) { return backend.set_size(window, size); });
}

base::Result<> Window::close() const
{
    // close_requested takes the shared pointer, which the operation's plain reference cannot
    // supply, so it is captured here. Success means the request was passed on, not that the window
    // has closed.
    return on_window<void>(record_, [window = core_window(record_)](Backend&, CoreWindow&) -> base::Result<> {
        if (auto app = window->app.lock())
            close_requested(*app, window);
        return {};
    });
}

base::Result<bool> Window::is_visible() const
{
    // A window that has closed gives a failure rather than false, as with the other getters.
    return read_snapshot(record_, [](WindowSnapshot const& snapshot) { return snapshot.visible; });
}

base::Result<bool> Window::is_minimized() const
{
    return read_snapshot(record_, [](WindowSnapshot const& snapshot) { return snapshot.minimized; });
}

base::Result<bool> Window::is_maximized() const
{
    return read_snapshot(record_, [](WindowSnapshot const& snapshot) { return snapshot.maximized; });
}

base::Result<bool> Window::is_fullscreen() const
{
    return read_snapshot(record_, [](WindowSnapshot const& snapshot) { return snapshot.fullscreen; });
}

base::Result<bool> Window::is_decorated() const
{
    return read_snapshot(record_, [](WindowSnapshot const& snapshot) { return snapshot.decorated; });
}

base::Result<bool> Window::is_resizable() const
{
    return read_snapshot(record_, [](WindowSnapshot const& snapshot) { return snapshot.resizable; });
}

base::Result<bool> Window::is_focused() const
{
    return read_snapshot(record_, [](WindowSnapshot const& snapshot) { return snapshot.focused; });
}

base::Result<PhysicalSize> Window::inner_size() const
{
    return read_snapshot(record_, [](WindowSnapshot const& snapshot) { return snapshot.inner_size; });
}

base::Result<PhysicalPosition> Window::outer_position() const
{
    return read_snapshot(record_, [](WindowSnapshot const& snapshot) { return snapshot.outer_position; });
}

base::Result<double> Window::scale_factor() const
{
    return read_snapshot(record_, [](WindowSnapshot const& snapshot) { return snapshot.scale_factor; });
}

base::Result<std::vector<Monitor>> Window::available_monitors() const
{
    // The question concerns the desktop and the window only leads to the backend, yet the call
    // still fails once that window has closed.
    return on_window<std::vector<Monitor>>(record_, [](Backend& backend, CoreWindow&) { return backend.monitors(); });
}

// The result tells whether the script was handed over or put by; what the script evaluates to is
// not returned.
base::Result<> Window::eval(std::string script) const
{
    return on_window<void>(
        record_, [script = std::move(script)](Backend& backend, CoreWindow& window) -> base::Result<> {
            // Scripts evaluated before the first commit would run in the initial
            // blank document and be lost. Where the backend can, they run at the
            // start of the first page instead, so that the page's own scripts
            // already see what they set up.
            if (!window.page_committed) {
                // A script is held only when the backend declines it, so it is not kept in both
                // places and run twice. Held scripts stay in the order they came.
                if (!backend.run_at_first_document_start(window, script))
                    window.held_scripts.push_back(script);
                // Success here means the script is waiting for the first page, not that it has
                // run.
                return {};
            }
            return backend.evaluate_script(window, script);
        });
}

base::Result<> Window::navigate(weburl::Url const& url) const
{
    // The address is copied out now, since `url` is the caller's and may be gone when the
    // operation runs.
    return on_window<void>(
        record_, [href = url.href()](Backend& backend, CoreWindow& window) { return backend.load_url(window, href); });
}

base::Result<std::string> Window::url() const
{
    // This is the address the backend reports, which need not be the one last given to navigate.
    return on_window<std::string>(
        record_, [](Backend& backend, CoreWindow& window) { return backend.current_url(window); });
}

void Window::on_window_event(std::function<void(WindowEvent const&)> handler) const
{
    // Unlike the calls above, this runs on the calling thread and does not ask whether the window
    // is open, so the mutex guards the list.
    auto& window = core_window(*record_);
    std::scoped_lock lock(window.handlers_mutex);
    // Behind a shared pointer, a handler can be held and called without copying the function or
    // what it captured.
    window.handlers.push_back(std::make_shared<std::function<void(WindowEvent const&)>>(std::move(handler)));
}

// --- The desktop's colour scheme and the inspector ---

base::Result<Theme> Window::theme() const
{
    // The theme is the desktop's, not the window's, but a closed window still makes the call fail.
    return on_window<Theme>(record_, [](Backend& backend, CoreWindow&) { return backend.theme(); });
}

base::Result<> Window::toggle_devtools() const
{
    return on_window<void>(
        record_, [](Backend& backend, CoreWindow& window) { return backend.toggle_devtools(window); });
}

}
