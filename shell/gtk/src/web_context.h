// The web context all windows share (web_context.cpp).
#pragma once

#include <filesystem>

#include <webkit2/webkit2.h>

#include <base/result.h>
#include <shell/backend/app_core.h>
#include <shell/gtk/gtk_backend.h>
#include <shell/internal/gobject_ptr.h>

#include "web_sandbox.h"

namespace shell {

struct WebContext {
    GObjectPtr<WebKitWebContext> context;
    // Where the words the user teaches the spell checker go. Spell checking is
    // not on yet: the backend turns it on once the first page is on its way
    // (GtkBackend::enable_spell_checking_once).
    std::filesystem::path spelling_folder;
};

// The web context all windows share: persistent data under the user's XDG
// folders, the local scheme, and memory-saving settings. With the web process
// sandbox on, `sandbox_probe` is the probe started for it.
base::Result<WebContext> make_web_context(AppCore&, WebKitMemorySettings const&, SandboxProbe* sandbox_probe);

}
