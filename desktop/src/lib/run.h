// The start-up sequence: from `main` to the shell's event loop.
#pragma once

#include <shell/gtk/gtk_backend.h>

#include "context_thread.h"

namespace desktop {

// Assembles the application, builds its context and runs the event loop until
// the application exits; ends the process itself, with status 101 on a fatal
// start-up error. Does not return.
[[noreturn]] void run();

// The same with another context builder and assets (tests use one that aborts),
// and other WebKit memory settings (the start-up benchmark changes one at a time).
[[noreturn]] void run_with(
    ContextBuilder build, shell::EmbeddedAssets const& assets, shell::WebKitMemorySettings const& memory = {});

}
