// The system's memory warnings (memory_warnings.cpp).
#pragma once

#include <memory>

#include <webkit2/webkit2.h>

#include "webkit_switches.h"

namespace shell {

// Turns off WebKit's polling monitor of the system's memory through its
// environment switch, set before WebKit starts (unless the user set it).
void stop_webkit_memory_polling(EnvironmentSwitches&);
// Drops the pages' memory caches on each of GLib's low-memory warnings.
class MemoryWarnings;
std::unique_ptr<MemoryWarnings, void (*)(MemoryWarnings*)> watch_memory_warnings(WebKitWebContext*);

}
