// The system's memory warnings. WebKit watches the system's memory with a
// thread of the UI process that reads /proc/meminfo every one to five
// seconds, for as long as the application runs: while the window sits hidden in
// the tray, that thread would be the UI process's most frequent wake-up and
// most of its CPU time. The backend turns that thread off and listens to GLib's memory
// monitor instead, which waits for the warnings of the low-memory-monitor
// service or of the desktop portal. On each warning the pages drop their
// memory caches. Each web process still watches its own footprint against
// WebKit's per-process limits.
#include "memory_warnings.h"

#include <shell/diagnostics.h>

#include "backend.h"

namespace shell {

void stop_webkit_memory_polling(EnvironmentSwitches& switches)
{
    set_switch(switches, "WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR");
}

class MemoryWarnings {
public:
    explicit MemoryWarnings(WebKitWebContext* context)
        : context_(context)
        , monitor_(g_memory_monitor_dup_default())
    {
        if (monitor_)
            g_signal_connect(monitor_.get(), "low-memory-warning", G_CALLBACK(on_warning), this);
    }

    ~MemoryWarnings()
    {
        if (monitor_)
            g_signal_handlers_disconnect_by_data(monitor_.get(), this);
    }

    MemoryWarnings(MemoryWarnings const&) = delete;
    MemoryWarnings& operator=(MemoryWarnings const&) = delete;

private:
    static void on_warning(GMemoryMonitor*, GMemoryMonitorWarningLevel level, gpointer data)
    {
        auto& self = *static_cast<MemoryWarnings*>(data);
        auto* data_manager = webkit_web_context_get_website_data_manager(self.context_);
        webkit_website_data_manager_clear(data_manager, WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr, nullptr, nullptr);
        write_diagnostic_line(
            "[shell] the system warns of ", level_name(level), " memory; the pages dropped their memory caches");
    }

    static std::string_view level_name(GMemoryMonitorWarningLevel level)
    {
        if (level >= G_MEMORY_MONITOR_WARNING_LEVEL_CRITICAL)
            return "critically low";
        if (level >= G_MEMORY_MONITOR_WARNING_LEVEL_MEDIUM)
            return "very low";
        return "low";
    }

    WebKitWebContext* context_;
    GObjectPtr<GMemoryMonitor> monitor_;
};

std::unique_ptr<MemoryWarnings, void (*)(MemoryWarnings*)> watch_memory_warnings(WebKitWebContext* context)
{
    return { new MemoryWarnings(context), [](MemoryWarnings* watch) { delete watch; } };
}

}
