// The "window-state" host extension: remembers each window's geometry and
// flags in ".window-state.json" in the application's configuration folder.
#pragma once

#include <memory>

#include <shell/app.h>
#include <window_state/store.h>

namespace window_state {

// Reads the file at start-up, restores each window when it is ready, follows
// its events, saves at exit, and offers the page commands "save_window_state",
// "restore_state" and "filename".
shell::Extension extension();

// The page commands over a given store. Each answers once, from a task.
void save_window_state_command(std::shared_ptr<StateStore> const&, shell::AppHandle const&, shell::Invocation);
void restore_state_command(std::shared_ptr<StateStore> const&, shell::AppHandle const&, shell::Invocation);
void filename_command(shell::AppHandle const&, shell::Invocation);

}
