// What a window does when a page asks for a permission: one decision by the
// kind of the request and the page that makes it.
#pragma once

#include <string_view>

#include <shell/access/access.h>

namespace shell {

enum class PermissionDecision {
    allow,
    deny,
    ask,  // the user decides, and the answer is remembered (remembered_answers.h)
};

// Service pages (remote pages that the access table gives host commands in the
// window) may read the clipboard, and the user is asked when they want the
// microphone or the camera. Every other request is refused: other pages', and
// every other kind (geolocation, screen sharing, ...). `kind` is as
// permission_kind names it ("microphone", "camera and microphone", ...).
PermissionDecision decide_permission(std::string_view kind, bool service_page);

// Whether the access table gives the remote page at `url` host commands in
// the window labelled `window`.
bool is_service_page(AccessTable const&, std::string_view window, std::string_view url);

}
