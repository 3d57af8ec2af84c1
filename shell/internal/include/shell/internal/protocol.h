// The messages between the bridge's two halves: the web-process module sends
// each call to the web view, and the UI process answers it. Both sides build
// and read them from these names and GVariant types, and both refuse a call
// whose message is larger than the limit.
#pragma once

#include <cstddef>
#include <string>

namespace shell::bridge_messages {

// The largest message of one call; the module refuses a larger one before
// sending it, and the host again before decoding it.
inline constexpr std::size_t max_call_message_bytes = 8 * 1024 * 1024;

inline std::string call_message_too_large()
{
    return "invalid call: the message is larger than " + std::to_string(max_call_message_bytes) + " bytes";
}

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
