// The host extensions of the application, in the order they are registered.
#pragma once

#include <string>
#include <vector>

#include <shell/app.h>

namespace desktop {

// The "navigation-guard" extension: only a navigation hook, which takes the
// base URL over. Fails when the shell refuses the extension.
base::Result<shell::Extension> navigation_guard_extension(std::string base_url);

// Navigation guard, link opening, window state, deep links, updater. The shell
// asks navigation hooks in registration order, so the guard is asked first.
base::Result<std::vector<shell::Extension>> startup_extensions(std::string base_url);

}
