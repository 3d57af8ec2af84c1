// The messages between the bridge's two halves: the web-process module sends
// each call to the web view, and the UI process answers it. Both sides build
// and read them from these names and GVariant types.
#pragma once

namespace shell::bridge_messages {

// What the UI process hands the module when it loads: (the name of the page
// global to bind the entry point to).
inline constexpr char initialization_type[] = "(s)";

// A page's call: (message, frame URL, main frame?, frame origin). The origin
// is `self.origin` as the calling document's own realm sees it ("null" when
// it is opaque), read in a script world that page scripts cannot reach.
inline constexpr char call[] = "shell-bridge-call";
inline constexpr char call_type[] = "(ssbs)";

// The answer: (success?, the JSON value or the error text).
inline constexpr char reply[] = "shell-bridge-reply";
inline constexpr char reply_type[] = "(bs)";

}
