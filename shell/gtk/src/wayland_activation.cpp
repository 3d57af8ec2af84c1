/*
 * Finds the compositor's activation global and uses it to focus a window, at once through activate
 * or after the window's first frame. bind makes a round trip on a private queue and hands the
 * proxy to the returned object, which destroys it. For a window just shown, watch requests a frame
 * callback, then_activate stores the token and on_done sends it. Both routes need the window's
 * Wayland surface and give false or null without one.
 */
#include "wayland_activation.h"

#include <string_view>
#include <utility>

#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include <shell/internal/gobject_ptr.h>

#include "xdg-activation-v1-client-protocol.h"

namespace shell {

namespace {

void on_global(void* data, wl_registry* registry, std::uint32_t name, char const* interface, std::uint32_t)
{
    // This is bind's local pointer. The first match fills it and later ones are skipped, so at
    // most one proxy is bound, on the registry's queue.
    auto& found = *static_cast<xdg_activation_v1**>(data);
    if (!found && std::string_view(interface) == xdg_activation_v1_interface.name)
        found = static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}

void on_global_remove(void*, wl_registry*, std::uint32_t) { }

wl_registry_listener const registry_listener { on_global, on_global_remove };

wl_surface* surface_of(GtkWindow* window)
{
    auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk_window && GDK_IS_WAYLAND_WINDOW(gdk_window) ? gdk_wayland_window_get_wl_surface(gdk_window) : nullptr;
}

}

std::unique_ptr<WaylandActivation> WaylandActivation::bind(GdkDisplay* display)
{
    if (!display || !GDK_IS_WAYLAND_DISPLAY(display))
        return nullptr;
    wl_display* connection = gdk_wayland_display_get_wl_display(display);
    // The look-up waits on a queue of its own: GDK dispatches the display's
    // default queue, and neither may take the other's events.
    UniqueRef<wl_event_queue, wl_event_queue_destroy> queue(wl_display_create_queue(connection));
    auto* on_queue = static_cast<wl_display*>(wl_proxy_create_wrapper(connection));
    // The registry inherits this queue at creation; moving it afterwards could let its first
    // events land on the default queue.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(on_queue), queue.get());
    // Declared after the queue so that it is destroyed first: a queue must outlive the proxies
    // attached to it.
    UniqueRef<wl_registry, wl_registry_destroy> registry(wl_display_get_registry(on_queue));
    wl_proxy_wrapper_destroy(on_queue);
    xdg_activation_v1* global = nullptr;
    wl_registry_add_listener(registry.get(), &registry_listener, &global);
    if (wl_display_roundtrip_queue(connection, queue.get()) < 0 || !global)
        return nullptr;
    // The interface has no events; its proxy leaves the queue that goes now.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(global), nullptr);
    return std::unique_ptr<WaylandActivation>(new WaylandActivation(global));
}

WaylandActivation::~WaylandActivation() { xdg_activation_v1_destroy(global_); }

bool WaylandActivation::activate(GtkWindow* window, std::string const& token) const
{
    auto* surface = surface_of(window);
    if (!surface)
        return false;
    xdg_activation_v1_activate(global_, token.c_str(), surface);
    // The request sits in the client's buffer until a flush sends it.
    wl_display_flush(gdk_wayland_display_get_wl_display(gtk_widget_get_display(GTK_WIDGET(window))));
    return true;
}

std::unique_ptr<FirstFrame> FirstFrame::watch(GtkWindow* window)
{
    auto* surface = surface_of(window);
    if (!surface)
        return nullptr;
    // The callback goes with the surface's next commit: the one that carries
    // the frame GTK draws once the compositor has configured the window.
    return std::unique_ptr<FirstFrame>(new FirstFrame(window, wl_surface_frame(surface)));
}

FirstFrame::FirstFrame(GtkWindow* window, wl_callback* frame)
    : window_(window)
    , frame_(frame)
{
    static wl_callback_listener const listener { on_done };
    wl_callback_add_listener(frame_, &listener, this);
}

FirstFrame::~FirstFrame()
{
    if (frame_)
        wl_callback_destroy(frame_);
}

// Only stores what on_done will read, so call it while done() is still false. The activation is
// kept by address and must outlive the wait.
void FirstFrame::then_activate(WaylandActivation const& activation, std::string token)
{
    activation_ = &activation;
    token_ = std::move(token);
}

void FirstFrame::on_done(void* data, wl_callback*, std::uint32_t)
{
    auto& frame = *static_cast<FirstFrame*>(data);
    // Nulling frame_ makes done() true and keeps the destructor from destroying the callback a
    // second time.
    wl_callback_destroy(std::exchange(frame.frame_, nullptr));
    if (frame.activation_)
        frame.activation_->activate(frame.window_, std::exchange(frame.token_, {}));
}

}
