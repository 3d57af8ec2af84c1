// The UI-process half of the page-to-host bridge on WebKitGTK.
#pragma once

#include <filesystem>
#include <optional>

#include <shell/bridge/bridge.h>

#include "backend.h"

namespace shell {

// The call a page's message carries, without its window: nothing when the
// message does not have the call's type.
std::optional<IncomingCall> read_call_message(GVariant* parameters);

// Takes the bridge's messages from the window's web view and answers them;
// forgets the page listeners of a page that is replaced. The handlers are
// disconnected with the window's other handlers (their data is the record).
void attach_bridge(GtkNativeWindow&);

// The folder holding the web-process module, in this order: "web-extensions"
// beside the executable (the release folder, and the application in its build
// tree), "../lib/tandrel-desktop/web-extensions" from the executable (an
// installation), and, in builds with tests only, the folder it was built in.
std::optional<std::filesystem::path> web_extension_directory();

}
