// `tandrel:` links: the listener for the deep-link event and the handling of
// one link.
#pragma once

#include <string_view>

#include <shell/app.h>

namespace desktop {

// The event through which the deep-link extension reports the links of one
// hand-over; its payload is a JSON array of URL strings.
inline constexpr std::string_view deep_link_event = "deep-link://new-url";

// Turns a link of the form "tandrel://open/<path>" into the service page
// <base URL>/<path>, shows and focuses the main window and navigates it there.
// A path that fails a check opens the base URL instead, with one line on
// standard error saying why. Never fails towards its caller.
void handle_deep_link(shell::AppHandle const&, std::string_view link);

// The link listener's body: one payload of the deep-link event, handed link by
// link to handle_deep_link.
void handle_deep_link_payload(shell::AppHandle const&, std::string_view payload);

}
