// The desktop's file chooser: the file-chooser portal when one is on the
// session bus, GTK's own dialog otherwise. GTK 3 uses the portal by itself
// only inside a sandbox or with GTK_USE_PORTAL set, and that variable also
// sends GLib's notifications and network monitor through portals, which give
// an application outside a sandbox no identity; so the portal is called here,
// over D-Bus, and the variable is left alone.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace shell {

// Files the chooser offers: those of any of the media types ("image/png",
// "image/*") or any of the glob patterns ("*.txt").
struct FileFilter {
    std::string name;
    std::vector<std::string> media_types;
    std::vector<std::string> patterns;
};

struct FileChoice {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    std::string title;
    bool multiple = false;
    // The first filter is chosen at the start.
    std::vector<FileFilter> filters;
    // Where the chooser opens, and for saving the name it suggests.
    std::optional<std::filesystem::path> folder;
    std::string suggested_name;
    // The window the chooser belongs to (it is modal for it); may be null.
    GtkWindow* parent = nullptr;
};

// The chosen files' paths; nothing when the user cancelled or the chooser
// could not be shown.
using FileChoiceDone = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;

// Shows the chooser and returns at once; `done` runs once, on the main thread.
void choose_files(FileChoice, FileChoiceDone done);

// The filter for a page's accepted media types (<input accept>): one filter of
// those types, named after them, then "All files". None without types.
std::vector<FileFilter> filters_for_media_types(std::vector<std::string> const& media_types);

// The portal's form of a filter, (sa(us)) (0: a glob pattern, 1: a media
// type), and of a list of them. Floating references.
GVariant* portal_filter(FileFilter const&);
GVariant* portal_filters(std::vector<FileFilter> const&);

// The window handle the portal shows its dialog for: "x11:<window id in hex>"
// on X11, empty elsewhere (the portal then shows a dialog of its own).
std::string portal_parent_handle(GtkWindow*);

}
