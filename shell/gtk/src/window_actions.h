// The keys of a browser window, as actions of each window ("win.reload",
// "win.find", ...) whose accelerators the application holds. A key goes to
// the page first: only a key that the page leaves unhandled runs an action,
// so a page that cancels Ctrl+F keeps it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include <gtk/gtk.h>

namespace shell {

struct GtkNativeWindow;

// One of the window's keys: its action, its accelerators, and how the
// shortcuts window lists it.
struct WindowShortcut {
    char const* action;                       // "win.reload"; "app.quit" for the application's own
    std::array<char const*, 3> accelerators;  // GTK accelerator texts, unused ones null
    char const* title;
    char const* group;
};

// Every key the shortcuts window lists, the application's own among them.
std::span<WindowShortcut const> window_shortcuts();

// Gives the application the accelerators of every window's actions.
void set_window_accelerators(GtkApplication*);

// Adds the actions to a new window, sends its keys through the page first,
// and takes the mouse's back and forward buttons.
void add_window_actions(GtkNativeWindow&);

// Whether going back from `current` to `previous` would leave a remote page
// for a local one (a page of `local_scheme`), which Back never does.
bool back_leaves_for_local_page(std::string_view current, std::string_view previous, std::string_view local_scheme);

// Brings the actions' enabled states up to date with the page (can it go
// back, forward; is the window full screen).
void update_window_actions(GtkNativeWindow&);

// Keys the window handed to the page, so that it knows them when the web view
// hands back the ones the page left unhandled.
class KeysSentToPage {
public:
    void sent(GdkEventKey const&);
    // True once for a key that was sent and has now come back.
    bool take_back(GdkEventKey const&);

private:
    struct Key {
        guint32 time = 0;
        guint keyval = 0;
        guint16 keycode = 0;
        guint state = 0;
    };
    static constexpr std::size_t kept = 32;
    std::array<Key, kept> keys_ {};
    std::size_t next_ = 0;
};

}
