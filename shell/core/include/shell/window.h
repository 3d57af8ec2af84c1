// A window with its web view, as extensions and the application use it, and
// the events it raises. Usable from any thread (see shell/app.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <base/result.h>
#include <weburl/url.h>

namespace shell {

struct WindowRecord;

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(PhysicalSize const&) const = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(PhysicalPosition const&) const = default;
};

struct Monitor {
    std::string name;
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor = 1;
};

// The desktop's colour scheme.
enum class Theme { Light, Dark };
// "light" or "dark".
std::string_view theme_name(Theme);

struct WindowEvent {
    enum class Kind { CloseRequested, Moved, Resized, Focused, ScaleFactorChanged, DragDrop, ThemeChanged, Destroyed };
    Kind kind;
    PhysicalPosition position {};  // Moved
    PhysicalSize size {};          // Resized
    bool focused = false;          // Focused
    double scale_factor = 1;       // ScaleFactorChanged
    Theme theme = Theme::Light;    // ThemeChanged

    // For CloseRequested: keeps the window open.
    void prevent_close() const { close_prevented = true; }
    mutable bool close_prevented = false;
};

class Window {
public:
    std::string const& label() const;

    base::Result<> show() const;
    base::Result<> hide() const;
    base::Result<> set_focus() const;
    base::Result<> minimize() const;
    base::Result<> unminimize() const;
    base::Result<> maximize() const;
    base::Result<> unmaximize() const;
    base::Result<> set_fullscreen(bool) const;
    base::Result<> set_decorations(bool) const;
    base::Result<> set_position(PhysicalPosition) const;  // outer position
    base::Result<> set_size(PhysicalSize) const;          // inner size
    base::Result<> close() const;                         // a close request, as if the user asked

    base::Result<bool> is_visible() const;
    base::Result<bool> is_minimized() const;
    base::Result<bool> is_maximized() const;
    base::Result<bool> is_fullscreen() const;
    base::Result<bool> is_decorated() const;
    base::Result<bool> is_resizable() const;
    base::Result<bool> is_focused() const;
    base::Result<PhysicalSize> inner_size() const;
    base::Result<PhysicalPosition> outer_position() const;
    base::Result<double> scale_factor() const;
    base::Result<std::vector<Monitor>> available_monitors() const;
    // The desktop's colour scheme, as this window is drawn in it.
    base::Result<Theme> theme() const;
    // Opens the web view's inspector, or closes it when it is open. Fails in
    // builds without developer tools.
    base::Result<> toggle_devtools() const;

    // Runs a script in the web view's current document. Requests made before the
    // first page has committed are held and run, in order, when it commits.
    base::Result<> eval(std::string script) const;
    base::Result<> navigate(weburl::Url const&) const;
    // The web view's current URL.
    base::Result<std::string> url() const;

    // Handlers run on the main thread for every event of this window, in the order attached.
    void on_window_event(std::function<void(WindowEvent const&)>) const;

    bool operator==(Window const& other) const { return record_ == other.record_; }

    // The window a record of the core stands for (see shell/backend/backend.h).
    explicit Window(std::shared_ptr<WindowRecord> record);
    std::shared_ptr<WindowRecord> const& record() const { return record_; }

private:
    std::shared_ptr<WindowRecord> record_;
};

}
