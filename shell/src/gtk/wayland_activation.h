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

// A token waiting for its window to be on screen: a compositor grants the
// focus only to a window it shows, and a window shown in the same turn of the
// main loop is not mapped before GTK has drawn its first frame. The frame
// callback on the window's surface is done once the compositor has shown
// that frame; then the window asks for activation with the token. Dropping the
// record before then gives the request up.
class PendingActivation {
public:
    PendingActivation(xdg_activation_v1*, GtkWindow*, std::string token);
    ~PendingActivation();
    PendingActivation(PendingActivation const&) = delete;
    PendingActivation& operator=(PendingActivation const&) = delete;

private:
    static void on_frame_done(void* data, wl_callback*, std::uint32_t);

    xdg_activation_v1* activation_;
    GtkWindow* window_;
    std::string token_;
    wl_callback* frame_ = nullptr;
};

// The compositor's activation interface on the display GTK opened; absent on
// X11 and where the compositor offers none (Weston 10).
class WaylandActivation {
public:
    static std::unique_ptr<WaylandActivation> bind(GdkDisplay*);
    ~WaylandActivation();
    WaylandActivation(WaylandActivation const&) = delete;
    WaylandActivation& operator=(WaylandActivation const&) = delete;

    // Asks for the window, shown already, to be activated with the token once
    // the compositor shows it.
    std::unique_ptr<PendingActivation> activate_when_shown(GtkWindow*, std::string token);

private:
    explicit WaylandActivation(xdg_activation_v1* global)
        : global_(global)
    {
    }
    xdg_activation_v1* global_;
};

}
