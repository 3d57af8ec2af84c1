// The UI-process half of the page-to-host bridge on WebKitGTK.
#pragma once

#include <filesystem>
#include <optional>

#include <shell/bridge/bridge.h>

#include "backend.h"
#include "native_window.h"

namespace shell {

// The call a page's message carries, without its window: nothing when the
// message does not have the call's type. `shown_uri` is what the web view
// shows (null: nothing yet). The web process says whether the call comes
// from the view's top frame; a claim whose frame URL is not the one shown
// (fragments aside) is not believed, so a web process that lies cannot
// claim the grants of the local page while the view shows another.
std::optional<IncomingCall> read_call_message(GVariant* parameters, char const* shown_uri);

// Takes the bridge's messages from the window's web view and answers them;
// forgets the page listeners of a page that is replaced. The handlers are
// disconnected with the window's other handlers (their data is the record).
void attach_bridge(GtkNativeWindow&);

// The folder holding the web-process module, in this order: "web-extensions"
// beside the executable (the release folder, and the application in its build
// tree), the installed folder relative to the executable (an installation),
// and, in builds with tests only, the folder it was built in. The
// application's build names the file and both folders.
std::optional<std::filesystem::path> web_process_module_folder();

}
