// What a window does when a page asks for a permission: one decision by the
// kind of the request and whether the page holds the page permissions it
// needs (the page grants name them: shell/access/access.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

enum class PermissionDecision {
    allow,
    deny,
    ask,  // the user decides, and the answer is remembered (remembered_answers.h)
};

// The page permissions a request of `kind` needs (as permission_kind names
// it): "camera and microphone" needs both devices', every other kind its own.
std::vector<std::string> requested_devices(std::string_view kind);

// A page that holds them is asked about the microphone and the camera, and
// given every other kind at once (notifications, the clipboard, which WebKit
// asks for only on a user's gesture). A page that does not is refused.
PermissionDecision decide_permission(std::string_view kind, bool holds);

}
