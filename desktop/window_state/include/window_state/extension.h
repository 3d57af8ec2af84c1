// The "window-state" host extension: remembers each window's geometry and flags.
#pragma once

#include <shell/app.h>

namespace window_state {

// For now the extension only registers its name; saving and restoring come
// with the window-state work.
shell::Extension extension();

}
