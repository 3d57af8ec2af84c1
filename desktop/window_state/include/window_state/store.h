// The state cache and the restore guard, and what keeps them current.
//
// Locks, and why no two threads wait on each other: window operations made
// off the main thread wait for the main thread to answer them, and the main
// thread takes the cache lock when a window asks to close. So nothing that
// holds the cache lock, the restore guard or the file lock ever waits for the
// main thread:
// - restores run on the main thread (a page's restore is handed to it whole),
//   where window operations are carried out at once;
// - saves read the windows first, holding no lock, and lock the cache only to
//   store what they read;
// - the order is restore guard before cache, and file before cache; no path
//   takes them the other way round;
// - event handling only probes the restore guard and never waits for it.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <shell/app.h>
#include <window_state/record.h>
#include <window_state/state_flags.h>

namespace window_state {

// Held for the whole of a restore. Not tied to a thread, so that event
// handling on the thread that runs the restore can probe it too (a try-lock
// of a std::mutex by its owner is undefined).
class RestoreGuard {
public:
    void lock();
    bool try_lock();
    void unlock();

private:
    std::atomic_flag taken_;
};

struct StateStore {
    std::mutex cache_mutex;
    StateCache cache;
    RestoreGuard restore_guard;
    std::mutex file_mutex;  // one writer of the state file at a time
};

// What the window answered for one update from the window, queried in a fixed
// order. The first failing query ends the reading; its failure is kept, and
// what was answered before it is still stored.
struct WindowReading {
    bool state_answered = false;  // maximised and minimised
    bool maximized = false;
    bool minimized = false;
    std::optional<bool> fullscreen;
    std::optional<bool> decorated;
    std::optional<bool> visible;
    std::optional<shell::PhysicalSize> inner_size;
    std::optional<shell::PhysicalPosition> outer_position;
    std::optional<base::Error> failure;
};

// Queries the window. From a worker each query waits for the main thread, so
// call it holding no lock.
WindowReading read_window(shell::Window const&, StateFlags);
// Stores a reading in a record: a size only when both sides are non-zero, a
// size and position only for a window neither maximised nor minimised.
base::Result<> apply_reading(WindowStateRecord&, WindowReading const&, StateFlags);

// Start-up: the cache from the state file; an unreadable file leaves it empty.
void load_state(StateStore&, std::filesystem::path const& file);

// Puts the window back as its record says, or records the window as it is when
// there is no record (or only the default one). Main thread only.
base::Result<> restore(StateStore&, shell::Window const&, StateFlags);

// A window was created: restore it, make sure it has a record and follow its events.
void window_ready(std::shared_ptr<StateStore> const&, shell::Window const&, StateFlags);

// The cache side of a move (the old position becomes the previous one) and of
// a resize, once the window's queries have allowed it. A label without a
// record is left alone.
void record_move(StateStore&, std::string_view label, shell::PhysicalPosition);
void record_resize(StateStore&, std::string_view label, shell::PhysicalSize);

// Keeps the window's record current from its moves, resizes and close requests.
void handle_window_event(StateStore&, shell::Window const&, shell::WindowEvent const&, StateFlags);

// Updates the record of every open window that has one. Any thread.
base::Result<> update_from_windows(StateStore&, shell::AppHandle const&, StateFlags);

// Writes the whole cache to the file.
base::Result<> write_state(StateStore&, std::filesystem::path const& file);

// Updates from the open windows, then writes the file into the application's
// configuration folder. Any thread.
base::Result<> save(StateStore&, shell::AppHandle const&, StateFlags);

}
