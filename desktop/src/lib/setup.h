// The one-time setup step the shell runs once the event loop and the main
// window exist, and the main window's close handling.
#pragma once

#include <shell/app.h>

namespace desktop {

inline constexpr std::string_view main_window_label = "main";

// Hands the base URL and version to the start page, starts the application's
// background pieces and makes closing the main window hide it.
shell::Result<> setup(shell::AppHandle const&);

}
