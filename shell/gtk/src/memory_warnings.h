// The system's memory warnings (memory_warnings.cpp).
#pragma once

#include <memory>

#include <webkit2/webkit2.h>

namespace shell {

// Turns off WebKit's polling monitor of the system's memory through its
// environment switch, set before WebKit starts (false: the user set it); the
// switch is taken back out of the environment once the first web process starts.
bool stop_webkit_memory_polling();
void forget_webkit_memory_polling_switch_once_started(WebKitWebContext*);
// Drops the pages' memory caches on each of GLib's low-memory warnings.
class MemoryWarnings;
std::unique_ptr<MemoryWarnings, void (*)(MemoryWarnings*)> watch_memory_warnings(WebKitWebContext*);

}
