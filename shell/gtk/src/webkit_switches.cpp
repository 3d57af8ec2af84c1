/*
 * Puts switches in the environment for libraries to read as they start, then removes only those it
 * added: WebKit's through a one-shot signal handler, GDK's before returning.
 */
#include "webkit_switches.h"

#include <memory>

#include <gtk/gtk.h>

namespace shell {

void set_switch(EnvironmentSwitches& switches, char const* name)
{
    // Any existing value counts, even "0": it stays and is not noted for removal.
    if (g_getenv(name))
        return;
    g_setenv(name, "1", TRUE);
    switches.names.emplace_back(name);
}

void forget_switches_once_started(WebKitWebContext* context, EnvironmentSwitches switches)
{
    if (switches.names.empty())
        return;
    auto* owned = new EnvironmentSwitches(std::move(switches));
    // Disconnecting releases the closure, whose destroy notify below unsets the names and frees
    // the list; a context destroyed earlier triggers it too.
    auto forget =
        +[](WebKitWebContext* context, gpointer data) { g_signal_handlers_disconnect_by_data(context, data); };
    g_signal_connect_data(
        context, "initialize-web-extensions", G_CALLBACK(forget), owned,
        [](gpointer data, GClosure*) {
            std::unique_ptr<EnvironmentSwitches> switches(static_cast<EnvironmentSwitches*>(data));
            for (auto const& name : switches->names)
                g_unsetenv(name.c_str());
        },
        G_CONNECT_AFTER);
}

bool init_gtk(bool without_gl)
{
    static constexpr char gl_switch[] = "GDK_GL";
    bool set = without_gl && !g_getenv(gl_switch);
    if (set)
        g_setenv(gl_switch, "disable", TRUE);
    bool initialized = gtk_init_check(nullptr, nullptr);
    // Also reached when GTK fails to initialise.
    if (set)
        g_unsetenv(gl_switch);
    return initialized;
}

}
