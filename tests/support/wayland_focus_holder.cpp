// wayland_focus_holder [APP_ID]: a small Wayland client for the focus tests.
//
// It maps a small window of its own (app id APP_ID, by default
// "tandrel-test-focus-holder") so that it can hold the focus the way the
// program a user works in does, prints "mapped", and then answers each line it
// reads on standard input, "token", with a new xdg-activation token on a line
// of its own: made with its window as the requesting surface, the way a
// launcher or a status-area host asks for the token it hands over when the
// user starts or shows another program from it. It ends when standard input
// closes. Failures go to standard error with status 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// The destroy function is part of the type, so an Owned pointer needs no deleter argument, and an
// empty one destroys nothing because unique_ptr skips the deleter for null.
template<typename T, void (*destroy)(T*)>
struct Deleter {
    void operator()(T* object) const { destroy(object); }
};
template<typename T, void (*destroy)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, destroy>>;

// Filled by on_global while run waits in its first roundtrip. A member still empty after that
// means the compositor did not announce the interface, which run checks before using it.
struct Globals {
    Owned<wl_compositor, wl_compositor_destroy> compositor;
    Owned<wl_shm, wl_shm_destroy> shm;
    Owned<xdg_wm_base, xdg_wm_base_destroy> wm_base;
    Owned<xdg_activation_v1, xdg_activation_v1_destroy> activation;
};

// Called for each global the compositor announces. The interface name picks the member to fill,
// and names not listed here are ignored.
void on_global(void* data, wl_registry* registry, uint32_t name, char const* interface, uint32_t)
{
    auto& globals = *static_cast<Globals*>(data);
    std::string_view const which = interface;
    if (which == wl_compositor_interface.name)
        globals.compositor.reset(
            static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4)));
    else if (which == wl_shm_interface.name)
        globals.shm.reset(static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1)));
    else if (which == xdg_wm_base_interface.name)
        globals.wm_base.reset(static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1)));
    else if (which == xdg_activation_v1_interface.name)
        globals.activation.reset(
            static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1)));
}

void on_global_remove(void*, wl_registry*, uint32_t) { }

wl_registry_listener const registry_listener { on_global, on_global_remove };

// A compositor may treat a client that leaves pings unanswered as hung, so the pong goes out
// whenever events are dispatched, including while new_token waits.
void on_ping(void*, xdg_wm_base* wm_base, uint32_t serial) { xdg_wm_base_pong(wm_base, serial); }

xdg_wm_base_listener const wm_base_listener { on_ping };

// The window: its surface and roles, and the last configure to acknowledge.
struct Window {
    // Members are destroyed in reverse order: toplevel, then shell_surface, then surface. The
    // protocol wants a role object gone before the surface under it, so keep this order.
    Owned<wl_surface, wl_surface_destroy> surface;
    Owned<xdg_surface, xdg_surface_destroy> shell_surface;
    Owned<xdg_toplevel, xdg_toplevel_destroy> toplevel;
    // Empty when nothing waits for an answer. A newer serial overwrites an older one, which is
    // enough because acknowledging the latest configure covers those before it.
    std::optional<uint32_t> configure;
};

// Records the serial and sends nothing. The acknowledgement is left to run, which pairs it with a
// commit.
void on_configure(void* data, xdg_surface*, uint32_t serial) { static_cast<Window*>(data)->configure = serial; }

xdg_surface_listener const surface_listener { on_configure };

void on_toplevel_configure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) { }
void on_toplevel_close(void*, xdg_toplevel*) { }
// This event and the next belong to later protocol versions than the version 1 bound in on_global,
// but the listener struct has slots for them.
void on_toplevel_bounds(void*, xdg_toplevel*, int32_t, int32_t) { }
void on_toplevel_capabilities(void*, xdg_toplevel*, wl_array*) { }

xdg_toplevel_listener const toplevel_listener { on_toplevel_configure, on_toplevel_close, on_toplevel_bounds,
    on_toplevel_capabilities };

// Assigning to the optional copies the text into a std::string, which is needed because the
// event's string is valid just for the duration of the callback. It also ends the wait loop in
// new_token.
void on_token_done(void* data, xdg_activation_token_v1*, char const* token)
{
    *static_cast<std::optional<std::string>*>(data) = token;
}

xdg_activation_token_v1_listener const token_listener { on_token_done };

// Leaves through std::exit, so the destructors of the callers' locals do not run. Callers rely on
// it not returning and use the checked value right after.
[[noreturn]] void fail(char const* what)
{
    std::fprintf(stderr, "wayland_focus_holder: %s\n", what);
    std::exit(1);
}

int const side = 64;

// A buffer of one opaque colour, side by side pixels.
wl_buffer* solid_buffer(wl_shm* shm)
{
    // Four bytes a pixel: 64 * 4 = 256 bytes a row, and 256 * 64 = 16384 bytes for the whole
    // buffer.
    int const stride = side * 4;
    int const size = stride * side;
    int fd = memfd_create("wayland_focus_holder", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0)
        fail("no shared memory for the window's pixels");
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        fail("no shared memory for the window's pixels");
    auto* words = static_cast<uint32_t*>(pixels);
    // The format below ignores the top byte, so the colour is red 33, green 66, blue cc.
    for (int i = 0; i < side * side; ++i)
        words[i] = 0xff3366cc;
    // The pixels stay in the shared file behind fd, so the mapping is no longer needed.
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, side, side, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and the client library duplicates fd when it
    // queues the request, so both handles can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

// Blocks until the compositor has handled the requests sent so far. Event handlers run meanwhile,
// so their results are in place on return.
void roundtrip(wl_display* display)
{
    if (wl_display_roundtrip(display) < 0)
        fail("the compositor closed the connection");
}

std::string new_token(wl_display* display, Globals const& globals, Window const& window)
{
    std::optional<std::string> token;
    Owned<xdg_activation_token_v1, xdg_activation_token_v1_destroy> request(
        xdg_activation_v1_get_activation_token(globals.activation.get()));
    // The listener gets the address of a local, which is sound because request is declared after
    // token and so is destroyed first.
    xdg_activation_token_v1_add_listener(request.get(), &token_listener, &token);
    xdg_activation_token_v1_set_surface(request.get(), window.surface.get());
    xdg_activation_token_v1_commit(request.get());
    // Dispatching sends the queued requests and runs whatever handlers are due. A configure that
    // arrives here is stored in the window and acknowledged on run's next pass.
    while (!token) {
        if (wl_display_dispatch(display) < 0)
            fail("the compositor closed the connection");
    }
    return *token;
}

// Maps the window, then answers standard input until it closes.
void run(wl_display* display, char const* app_id)
{
    Globals globals;
    {
        Owned<wl_registry, wl_registry_destroy> registry(wl_display_get_registry(display));
        wl_registry_add_listener(registry.get(), &registry_listener, &globals);
        // One roundtrip is enough, because the compositor announces its globals as soon as the
        // registry is created. The bound objects outlive the registry, which is dropped here.
        roundtrip(display);
    }
    if (!globals.compositor || !globals.shm || !globals.wm_base)
        fail("the compositor offers no wl_compositor, wl_shm or xdg_wm_base");
    if (!globals.activation)
        fail("the compositor offers no xdg_activation_v1");
    xdg_wm_base_add_listener(globals.wm_base.get(), &wm_base_listener, nullptr);

    // Declared after globals so that the window's objects are destroyed before the globals they
    // were made from.
    Window window;
    window.surface.reset(wl_compositor_create_surface(globals.compositor.get()));
    window.shell_surface.reset(xdg_wm_base_get_xdg_surface(globals.wm_base.get(), window.surface.get()));
    xdg_surface_add_listener(window.shell_surface.get(), &surface_listener, &window);
    window.toplevel.reset(xdg_surface_get_toplevel(window.shell_surface.get()));
    xdg_toplevel_add_listener(window.toplevel.get(), &toplevel_listener, &window);
    xdg_toplevel_set_app_id(window.toplevel.get(), app_id);
    xdg_toplevel_set_title(window.toplevel.get(), app_id);
    // This commit carries no buffer. It asks for the first configure, and attaching a buffer
    // before that one is acknowledged is a protocol error.
    wl_surface_commit(window.surface.get());
    while (!window.configure) {
        if (wl_display_dispatch(display) < 0)
            fail("the compositor closed the connection");
    }
    // The exchange empties the field, so the loop below does not acknowledge the same serial
    // again.
    xdg_surface_ack_configure(window.shell_surface.get(), *std::exchange(window.configure, std::nullopt));
    Owned<wl_buffer, wl_buffer_destroy> buffer(solid_buffer(globals.shm.get()));
    wl_surface_attach(window.surface.get(), buffer.get(), 0, 0);
    wl_surface_commit(window.surface.get());
    // "mapped" must not be printed before the compositor has processed the commit with the buffer.
    roundtrip(display);
    std::printf("mapped\n");
    // Output to a pipe is block buffered, so without the flush the reading test would wait for
    // ever.
    std::fflush(stdout);

    // Lines from standard input, and the compositor's events (pings, configures) meanwhile.
    std::string pending;
    for (;;) {
        if (window.configure) {
            xdg_surface_ack_configure(window.shell_surface.get(), *std::exchange(window.configure, std::nullopt));
            wl_surface_commit(window.surface.get());
        }
        wl_display_flush(display);
        pollfd fds[] = { { STDIN_FILENO, POLLIN, 0 }, { wl_display_get_fd(display), POLLIN, 0 } };
        // prepare_read refuses while events are queued, so they are dispatched first. Once it
        // succeeds, every path must either read the events or cancel the read.
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        // An interrupted poll ends up here and is tried again after the read is given up.
        if (poll(fds, 2, -1) < 0) {
            wl_display_cancel_read(display);
            continue;
        }
        if (fds[1].revents) {
            if (wl_display_read_events(display) < 0)
                fail("the compositor closed the connection");
            wl_display_dispatch_pending(display);
        } else {
            wl_display_cancel_read(display);
        }
        // A closed pipe also sets revents. The read below then returns 0 and ends the loop.
        if (!fds[0].revents)
            continue;
        char chunk[256];
        ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0)
            break;
        pending.append(chunk, static_cast<std::size_t>(got));
        // A read can hold several lines or part of one: "token\ntok" answers one request and keeps
        // "tok" for the next read.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line != "token")
                fail("unknown command");
            std::printf("%s\n", new_token(display, globals, window).c_str());
            std::fflush(stdout);
        }
    }
}

}

int main(int argc, char** argv)
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        fail("cannot connect to the Wayland display");
    run(display, argc > 1 ? argv[1] : "tandrel-test-focus-holder");
    // By now run has destroyed its protocol objects, which must happen while the connection is
    // still open.
    wl_display_disconnect(display);
    return 0;
}
