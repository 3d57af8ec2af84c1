// Showing a window with the focus on Wayland: the compositor's xdg-activation,
// with the token a launcher or a status-area host handed over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <gtk/gtk.h>

struct xdg_activation_v1;
struct wl_callback;

namespace shell {

// The compositor's activation interface on the display GTK opened; absent on
// X11 and where the compositor offers none (Weston 10).
class WaylandActivation {
public:
    static std::unique_ptr<WaylandActivation> bind(GdkDisplay*);
    ~WaylandActivation();
    WaylandActivation(WaylandActivation const&) = delete;
    WaylandActivation& operator=(WaylandActivation const&) = delete;

    // Asks the compositor to activate the window with the token; false where
    // the window has no surface to name (it is not shown).
    bool activate(GtkWindow*, std::string const& token) const;

private:
    explicit WaylandActivation(xdg_activation_v1* global)
        : global_(global)
    {
    }
    xdg_activation_v1* global_;
};

// The first frame of a window just shown. The compositor maps the window only
// once GTK has drawn that frame, and grants the focus only to a window it
// maps, so a token for the window waits for it: the frame callback on the
// window's surface is done once the compositor has shown the frame. Dropping
// the record before then gives the activation up.
class FirstFrame {
public:
    // Null where the window has no Wayland surface.
    static std::unique_ptr<FirstFrame> watch(GtkWindow*);
    ~FirstFrame();
    FirstFrame(FirstFrame const&) = delete;
    FirstFrame& operator=(FirstFrame const&) = delete;

    bool done() const { return frame_ == nullptr; }
    // Activates the window with the token once the frame is done.
    void then_activate(WaylandActivation const&, std::string token);

private:
    FirstFrame(GtkWindow*, wl_callback*);
    static void on_done(void* data, wl_callback*, std::uint32_t);

    GtkWindow* window_;
    wl_callback* frame_;
    WaylandActivation const* activation_ = nullptr;
    std::string token_;
};

}
