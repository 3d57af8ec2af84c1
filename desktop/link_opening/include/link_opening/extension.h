// The "shell" host extension: opening outside links in the user's applications.
#pragma once

#include <shell/app.h>

namespace link_opening {

// Registers the "open" page command. Its link-click script is part of the
// application's page API scripts.
shell::Extension extension();

}
