// The "shell" host extension: opening outside links in the user's applications.
#pragma once

#include <shell/app.h>

namespace link_opening {

// For now the extension only registers its name; its commands and link-click
// script come with the link-opening work.
shell::Extension extension();

}
