// The backend's GtkApplication. An action activated over the session bus may
// come with the proof that the user asked for it: the activation token
// (Wayland's xdg-activation) or the startup-notification id (X11) in its
// platform data, which GNOME's notification server and the notification
// portal send with a click. The application hands it on, before the action
// runs, so that the window the action brings back may take the focus.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>

namespace shell {

GtkApplication* make_application(char const* id, GApplicationFlags);
// `on_token` runs on the main thread with each token, before its action; an
// empty function stops the tokens.
void hand_tokens_to(GtkApplication*, std::function<void(std::string)> on_token);

}
