// The unread count as docks and launchers read it: the launcher API's
// com.canonical.Unity.LauncherEntry, an object on the session bus that sends
// Update (the application's "application://<desktop file id>" and the
// properties "count" and "count-visible") at each change and answers Query
// with the same. KDE Plasma's task manager, Dash to Dock, Plank and Latte
// listen for it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <gio/gio.h>

#include <base/result.h>
#include <shell/internal/gobject_ptr.h>

namespace shell {

class LauncherEntry {
public:
    // Puts the entry of the desktop file `desktop_file_id` ("<app id>.desktop") on the connection.
    static base::Result<std::unique_ptr<LauncherEntry>> publish(GDBusConnection*, std::string desktop_file_id);
    ~LauncherEntry();
    LauncherEntry(LauncherEntry const&) = delete;
    LauncherEntry& operator=(LauncherEntry const&) = delete;

    // Sends the count when it changed; 0 hides it.
    void set_count(std::size_t);
    std::size_t count() const { return count_; }

private:
    LauncherEntry(GDBusConnection*, std::string app_uri);
    static void on_method_call(GDBusConnection*, char const* sender, char const* path, char const* interface,
        char const* method, GVariant* parameters, GDBusMethodInvocation*, gpointer entry);
    GVariant* properties() const;

    GObjectPtr<GDBusConnection> connection_;
    std::string app_uri_;
    std::string path_;
    guint registration_ = 0;
    std::size_t count_ = 0;
};

}
