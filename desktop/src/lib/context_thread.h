// Building the application context on a thread with a large stack.
#pragma once

#include <shell/app.h>

namespace desktop {

// The generated context builder. It reports no error: it returns the context or aborts.
using ContextBuilder = shell::Context (*)(shell::EmbeddedAssets const&);

inline constexpr std::size_t context_thread_stack_size = 8 * 1024 * 1024;

// Runs `build` on a one-shot thread with an 8 MiB stack and waits for it. Fails
// when the thread cannot be created. When the builder aborts (or lets an
// exception escape) on that thread, writes one line to standard error and ends
// the process at once with status 101.
base::Result<shell::Context> build_context_on_thread(ContextBuilder build, shell::EmbeddedAssets const& assets);

}
